/*
 * Builds icons whose pixels come from a painter function, with the colour looked up in the
 * application palette each time they are drawn. PaletteIconEngine paints directly for most modes;
 * for disabled it draws into a transparent layer and blends that layer at reduced opacity. Pixmaps
 * are cached under a key made from the engine's serial, size, colour and mirroring, so a new
 * palette or layout direction produces new keys. inkColor picks the colour from the mode and the
 * checked state, and IconLabel paints its icon centred, at a fixed size, each time it is drawn.
 */
#include "ui/widgets/palette_icon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace qm::ui {

namespace {

// Disabled content in Material: the colour at 38 %.
constexpr qreal kDisabledOpacity = 0.38;

// Each engine takes a new serial, clones included, so clones never share cache entries with the
// engine they were copied from.
class PaletteIconEngine final : public QIconEngine {
public:
    PaletteIconEngine(IconPainter paint, IconInk ink, int size, bool directional)
        : m_paint(std::move(paint)), m_ink(ink), m_size(size), m_directional(directional), m_serial(++s_serials) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        if (mode != QIcon::Disabled) {
            draw(*painter, rect, inkColor(QGuiApplication::palette(), m_ink, mode, state));
            return;
        }
        // Faded as a whole, so that strokes crossing each other do not add up to a darker mark.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage layer(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        QPainter layerPainter(&layer);
        // Drawn with the Normal colour, since the fading comes only from the opacity set below;
        // the Disabled colour would fade it a second time.
        draw(layerPainter, QRect(QPoint(0, 0), rect.size()),
             inkColor(QGuiApplication::palette(), m_ink, QIcon::Normal, state));
        layerPainter.end();
        painter->save();
        painter->setOpacity(painter->opacity() * kDisabledOpacity);
        painter->drawImage(rect.topLeft(), layer);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        // The colour is computed only for the key; paint() works out its own colour again, and for
        // Disabled it takes the layer path.
        const QColor color = inkColor(QGuiApplication::palette(), m_ink, mode, state);
        // Keyed by what the picture is drawn with, so a new palette simply misses the cache.
        const QString key = QStringLiteral("qm-icon:%1:%2x%3:%4:%5")
                                .arg(m_serial)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(color.rgba(), 0, 16)
                                .arg(mirrored() ? 1 : 0);
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap))
            return pixmap;
        pixmap = QPixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        painter.end();
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    // Any requested size can be drawn, so it is returned unchanged.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }

    QIconEngine *clone() const override { return new PaletteIconEngine(m_paint, m_ink, m_size, m_directional); }

    QString key() const override { return QStringLiteral("qm-palette"); }

private:
    void draw(QPainter &painter, const QRect &rect, const QColor &color) const {
        painter.save();
        if (mirrored()) {
            // Translating by 2x + w and then scaling x by -1 maps each x onto 2x + w - x, so the
            // rect flips onto itself: with x = 10 and w = 24, the left edge 10 goes to 34 and the
            // right edge 34 goes to 10.
            painter.translate(rect.x() * 2 + rect.width(), 0);
            painter.scale(-1, 1);
        }
        m_paint(painter, QRectF(rect), color);
        painter.restore();
    }

    // Read at every draw, so a change of layout direction takes effect without the icon being made
    // again.
    bool mirrored() const { return m_directional && QGuiApplication::layoutDirection() == Qt::RightToLeft; }

    // Names the picture in the pixmap cache: an address could be reused by the next icon made.
    static inline quint64 s_serials = 0;

    IconPainter m_paint;
    IconInk m_ink;
    int m_size;
    bool m_directional;
    quint64 m_serial;
};

}  // namespace

QColor inkColor(const QPalette &palette, IconInk ink, QIcon::Mode mode, QIcon::State state) {
    // The checked state picks checkedRole; with the one-role constructor both roles are the same.
    const QPalette::ColorRole role = state == QIcon::On ? ink.checkedRole : ink.role;
    switch (mode) {
        case QIcon::Selected:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        case QIcon::Disabled: {
            // The same picture faded, not the style's grey version of it.
            QColor faded = palette.color(QPalette::Active, role);
            // The alpha is scaled rather than set, so an opaque colour gets 0.38 and a colour
            // already at 0.5 gets 0.19.
            faded.setAlphaF(float(faded.alphaF() * kDisabledOpacity));
            return faded;
        }
        case QIcon::Normal:
        case QIcon::Active:
            break;
    }
    // Every mode reads from the Active group, so the palette's own disabled colours are never
    // used.
    return palette.color(QPalette::Active, role);
}

QIcon paletteIcon(IconPainter paint, IconInk ink, int size, bool directional) {
    return QIcon(new PaletteIconEngine(std::move(paint), ink, size, directional));
}

IconLabel::IconLabel(QIcon icon, int size, QWidget *parent) : QWidget(parent), m_icon(std::move(icon)), m_size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconLabel::setIcon(QIcon icon) {
    m_icon = std::move(icon);
    update();
}

QSize IconLabel::sizeHint() const {
    return {m_size, m_size};
}

void IconLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Centred in the widget whatever its size: a widget 40 wide with a size of 24 puts the icon at
    // x = 8.
    const QRect box(QPoint((width() - m_size) / 2, (height() - m_size) / 2), QSize(m_size, m_size));
    // A disabled label asks for Disabled mode, so a palette icon shows the faded layer.
    m_icon.paint(&painter, box, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace qm::ui
