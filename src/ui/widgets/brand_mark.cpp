/*
 * Draws the logo: a rounded square filled with a diagonal brand gradient, an envelope in onPrimary
 * with its flap cut out, and an optional soft drop shadow. The shadow is a rounded square drawn
 * into an image, with its alpha softened by three pairs of box-blur passes; the image is cached by
 * device-pixel size and drawn at 35% opacity, shifted down. brandMarkShadowMargins gives how far
 * the shadow spills on each side. The painter and the ShadowRoom graphics effect both use those
 * margins, so that BrandMark can paint its shadow outside its own rectangle.
 */
#include "ui/widgets/brand_mark.h"

#include "core/theme/theme_tokens.h"
#include "ui/theme/app_theme.h"

#include <QGraphicsEffect>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace qm::ui {

namespace tokens = core::theme::tokens;

namespace {

// The corner radius as a share of the side: a 64-pixel mark gets corners of about 17.9 pixels.
constexpr qreal cornerShare = 0.28;
// The envelope's box is 55% of the side and is centred in the square.
constexpr qreal iconShare = 0.55;
// The shadow moves down by 12% of the side and blurs with a radius of 40% of it.
constexpr qreal shadowOffsetShare = 0.12;
constexpr qreal shadowBlurShare = 0.4;
constexpr qreal shadowOpacity = 0.35;

// A blur radius r spreads as a Gaussian of sigma 0.57735 r + 0.5 (the usual convention for box shadows).
qreal shadowSigma(qreal size) {
    // For a 64-pixel mark: 0.57735 × 0.4 × 64 + 0.5 ≈ 15.28.
    return 0.57735 * shadowBlurShare * size + 0.5;
}

QPainterPath roundedSquare(QRectF square) {
    QPainterPath path;
    const qreal radius = cornerShare * square.width();
    path.addRoundedRect(square, radius, radius);
    return path;
}

// The rounded mail icon on a 24-unit grid: a rounded envelope with the flap's V cut out of it.
QPainterPath envelope(QRectF box) {
    // One grid unit. The width alone scales both axes, so the box is taken as square, as
    // paintBrandMark always passes it.
    const qreal u = box.width() / 24.0;
    auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * u, box.top() + y * u); };
    QPainterPath body;
    body.addRoundedRect(QRectF(at(2, 4), at(22, 20)), 2 * u, 2 * u);
    QPainterPath flap;
    flap.moveTo(at(4.9, 7.5));
    flap.lineTo(at(12, 11.9));
    flap.lineTo(at(19.1, 7.5));
    QPainterPathStroker stroker;
    stroker.setWidth(1.6 * u);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The flap is stroked 1.6 units wide with round ends and then subtracted, so it shows as a gap
    // through which the gradient shows.
    return body.subtracted(stroker.createStroke(flap));
}

// Three box blurs of the alpha channel approximate a Gaussian of the given sigma.
void blurAlpha(QImage &image, qreal sigma) {
    const int boxes = 3;
    const int width = image.width();
    const int height = image.height();
    // This is the three-box approximation: box width w = sqrt(12σ²/n + 1), radius (w − 1) / 2, at
    // least 1. For σ ≈ 15.28 and n = 3, w ≈ 30.58, which gives a radius of 14.79, rounded to 15.
    const int radius = std::max(1, int(std::lround((std::sqrt(12.0 * sigma * sigma / boxes + 1.0) - 1.0) / 2.0)));
    // One scratch buffer long enough for a row or a column. It holds the current line's alphas
    // before they are overwritten, so writing in place does not feed back into the running sum.
    std::vector<int> line(std::max(width, height));
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? width : height;
        const int lines = horizontal ? height : width;
        for (int l = 0; l < lines; ++l) {
            auto alpha = [&](int i) -> uchar & {
                const int x = horizontal ? i : l;
                const int y = horizontal ? l : i;
                return image.scanLine(y)[x * 4 + 3];
            };
            for (int i = 0; i < length; ++i)
                line[i] = alpha(i);
            // Primes the sum with the window centred on index 0. Positions outside the line count
            // as zero, so the edges fade toward transparent.
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < length) ? line[i] : 0;
            for (int i = 0; i < length; ++i) {
                // Each output is the window's mean by integer division. The window then slides one
                // step, adding the value entering at i + radius + 1 and dropping the one leaving
                // at i − radius.
                alpha(i) = uchar(sum / (2 * radius + 1));
                const int out = i - radius;
                const int in = i + radius + 1;
                sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
            }
        }
    };
    // Three horizontal-then-vertical pairs; repeated box blurs come close to a Gaussian.
    for (int b = 0; b < boxes; ++b) {
        pass(true);
        pass(false);
    }
}

// The blurred shadow of a mark of this size (in device pixels), cached: marks come in a few sizes only.
const QImage &shadowImage(int devicePixels) {
    // Keyed by the side in device pixels; entries are kept for the rest of the process.
    static QHash<int, QImage> cache;
    auto it = cache.find(devicePixels);
    if (it != cache.end())
        return *it;
    const QMarginsF margins = brandMarkShadowMargins(devicePixels);
    // The image holds the mark plus its margins, rounded up. For 64 pixels the reach is about
    // 45.85 and the offset 7.68, so the width is ceil(64 + 91.7) = 156 and the height is ceil(64 +
    // 38.17 + 53.53) = 156.
    const QSize full(int(std::ceil(devicePixels + margins.left() + margins.right())),
                     int(std::ceil(devicePixels + margins.top() + margins.bottom())));
    // Straight alpha, so the blur moves only coverage; the colour is the same everywhere.
    QImage image(full, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = toQColor(tokens::brandStart);
        // The square starts at the margins and then drops by the offset, so the blurred shape
        // lands below the mark.
        const QRectF square(margins.left(), margins.top() + shadowOffsetShare * devicePixels, devicePixels,
                            devicePixels);
        p.fillPath(roundedSquare(square), colour);
    }
    blurAlpha(image, shadowSigma(devicePixels));
    // The stored copy is premultiplied for drawing; later calls for the same size return it
    // without blurring again.
    return *cache.insert(devicePixels, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Lets the widget's shadow reach beyond its rectangle, over the parent, like any drop shadow.
class ShadowRoom : public QGraphicsEffect {
public:
    ShadowRoom(qreal size, QObject *parent) : QGraphicsEffect(parent), m_size(size) {}
    // Widens the area Qt gives the effect by the shadow margins, so the shadow is not clipped at
    // the widget's edge.
    QRectF boundingRectFor(const QRectF &rect) const override {
        return rect.marginsAdded(brandMarkShadowMargins(m_size));
    }

protected:
    void draw(QPainter *painter) override {
        // The shadow is painted first, under the widget's own drawing; the source's top-left in
        // logical coordinates is the mark's corner.
        paintBrandMarkShadow(*painter, sourceBoundingRect(Qt::LogicalCoordinates).topLeft(), m_size);
        drawSource(painter);
    }

private:
    qreal m_size;
};

}  // namespace

// The reach is three sigmas, where the blur has almost faded out. The top loses the downward
// offset, floored at zero, the bottom gains it, and left and right get the full reach.
QMarginsF brandMarkShadowMargins(qreal size) {
    const qreal reach = 3.0 * shadowSigma(size);
    const qreal offset = shadowOffsetShare * size;
    return {reach, std::max(0.0, reach - offset), reach, reach + offset};
}

void paintBrandMarkShadow(QPainter &painter, QPointF topLeft, qreal size) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The cache works in device pixels: a 40-pixel mark at ratio 1.5 uses the 60-pixel shadow
    // image, drawn back into logical units below.
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int devicePixels = std::max(1, int(std::lround(size * scale)));
    const QImage &shadow = shadowImage(devicePixels);
    const QMarginsF margins = brandMarkShadowMargins(size);
    // Multiplies with any opacity the painter already has, so a faded painter fades the shadow
    // too.
    painter.setOpacity(painter.opacity() * shadowOpacity);
    // The target is the mark plus margins worked out for the logical size, so the device-pixel
    // image is scaled to cover exactly that area.
    painter.drawImage(QRectF(topLeft.x() - margins.left(), topLeft.y() - margins.top(),
                             size + margins.left() + margins.right(), size + margins.top() + margins.bottom()),
                      shadow);
    painter.restore();
}

void paintBrandMark(QPainter &painter, QPointF topLeft, qreal size, bool withShadow) {
    if (withShadow)
        paintBrandMarkShadow(painter, topLeft, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(topLeft, QSizeF(size, size));
    // The gradient runs from corner to corner: brandStart at the top-left, brandEnd at the
    // bottom-right.
    QLinearGradient gradient(square.topLeft(), square.bottomRight());
    gradient.setColorAt(0, toQColor(tokens::brandStart));
    gradient.setColorAt(1, toQColor(tokens::brandEnd));
    painter.fillPath(roundedSquare(square), gradient);

    const qreal icon = iconShare * size;
    // The icon box is centred: for 64 pixels it is 35.2 pixels wide and starts 14.4 pixels in.
    const QRectF iconBox(square.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon));
    painter.fillPath(envelope(iconBox), toQColor(tokens::onPrimary));
    painter.restore();
}

// A fixed square size. The effect and the translucent background let the rounded corners show what
// lies behind them, and let the shadow reach past the edges.
BrandMark::BrandMark(int size, QWidget *parent) : QWidget(parent), m_size(size) {
    setFixedSize(size, size);
    setGraphicsEffect(new ShadowRoom(size, this));
    setAttribute(Qt::WA_TranslucentBackground);
}

void BrandMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // No shadow here: ShadowRoom::draw paints it before this painting runs, and painting it again
    // would double it.
    paintBrandMark(painter, QPointF(0, 0), m_size, false);
}

}  // namespace qm::ui
