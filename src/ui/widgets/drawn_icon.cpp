#include "ui/widgets/drawn_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace qm::ui {

QIcon drawnIcon(int size, const std::function<void(QPainter &)> &paint) {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace qm::ui
