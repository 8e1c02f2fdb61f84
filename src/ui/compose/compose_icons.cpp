/*
 * Draws the composer's icons as vector paths on a 24-unit grid. Each painting routine is handed to
 * drawnIcon through the drawn helper, which scales the grid to the requested size. The line icons
 * share one round-capped pen 1.9 units wide: 1.9 px at size 24, about 1.27 px at size 16.
 */
#include "ui/compose/compose_icons.h"

#include "ui/widgets/drawn_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace qm::ui::compose_icons {

namespace {

// Paints on a 24-unit square scaled to `size` pixels.
QIcon drawn(int size, const std::function<void(QPainter &)> &paint) {
    return drawnIcon(size, [&](QPainter &painter) {
        // Example: size 16 gives a factor of about 0.667, so the grid point (18, 18) lands at (12,
        // 12) pixels.
        painter.scale(size / 24.0, size / 24.0);
        paint(painter);
    });
}

QPen line(const QColor &color) {
    return QPen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

QIcon close(const QColor &color, int size) {
    return drawn(size, [&](QPainter &p) {
        p.setPen(line(color));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

QIcon attach(const QColor &color, int size) {
    return drawn(size, [&](QPainter &p) {
        // A paper clip: three nested U-turns, open at the top.
        QPainterPath clip;
        clip.moveTo(15.5, 6.5);
        clip.lineTo(15.5, 16.5);
        clip.arcTo(QRectF(8.5, 13, 7, 7), 0, -180);
        clip.lineTo(8.5, 5.5);
        clip.arcTo(QRectF(8.5, 2, 5, 5), 180, -180);
        clip.lineTo(13.5, 15.5);
        clip.arcTo(QRectF(10.5, 14, 3, 3), 0, -180);
        clip.lineTo(10.5, 7.5);
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        // The translate pair moves the pivot to the grid's centre and back, so the 40-degree
        // rotation tilts the clip in place.
        p.translate(12, 12);
        p.rotate(40);
        p.translate(-12, -12);
        p.drawPath(clip);
    });
}

QIcon send(const QColor &color, int size, bool rightToLeft) {
    return drawn(size, [&](QPainter &p) {
        if (rightToLeft) {
            // This mirrors across the vertical centre, x becoming 24 − x. The tip at (21, 12)
            // moves to (3, 12) and the plane points left.
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        QPainterPath plane;
        plane.moveTo(3, 4);
        plane.lineTo(21, 12);
        plane.lineTo(3, 20);
        // The tail is notched inward at x 5.5 rather than closed straight from (3, 20) back to (3,
        // 4).
        plane.lineTo(5.5, 12);
        plane.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(plane);
    });
}

QIcon file(const QColor &color, int size) {
    return drawn(size, [&](QPainter &p) {
        QPainterPath sheet;
        sheet.moveTo(6, 3);
        sheet.lineTo(14, 3);
        sheet.lineTo(19, 8);
        sheet.lineTo(19, 21);
        sheet.lineTo(6, 21);
        sheet.closeSubpath();
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawPath(sheet);
        // This fold line and the sheet's cut corner from (14, 3) to (19, 8) together draw the
        // dog-ear.
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
    });
}

}  // namespace qm::ui::compose_icons
