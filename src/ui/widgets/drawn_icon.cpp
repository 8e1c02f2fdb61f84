/*
 * Paints an icon by callback into a transparent pixmap at the application's device pixel ratio, so
 * it stays sharp on high-density screens.
 */
#include "ui/widgets/drawn_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace qm::ui {

QIcon drawnIcon(int size, qreal units, const std::function<void(QPainter &)> &paint) {
    // Without a QGuiApplication the ratio is 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the drawing's units onto the size: 24 units on a 16-pixel icon scale by 2/3.
    painter.scale(size / units, size / units);
    paint(painter);
    painter.end();
    return QIcon(pixmap);
}

QIcon drawnIcon(int size, const std::function<void(QPainter &)> &paint) {
    // When units equal the size, the scale is 1 and the drawing works in logical pixels.
    return drawnIcon(size, size, paint);
}

}  // namespace qm::ui
