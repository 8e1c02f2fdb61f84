/*
 * Draws the sign-in form's line icons and the busy spinner's frames with QPainter. The
 * palette-coloured icons go through inked, which wraps each shape's paint routine so that it draws
 * in a 20-unit space scaled to whatever rectangle paletteIcon hands it, in the colour supplied at
 * that moment. The spinner goes through drawn, at a pixel size the caller picks and a colour fixed
 * when the frame is made. Every shape strokes with the rounded pen from line.
 */
#include "ui/login/login_icons.h"

#include "ui/widgets/drawn_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace qm::ui::login_icons {

namespace {

// Side of the design grid in units; every coordinate below lies between 0 and 20, and inked scales
// by rectangle size over this value.
constexpr int kIconSize = 20;

// Paints on a 20-unit square at the screen's pixel ratio.
QIcon drawn(int size, const std::function<void(QPainter &)> &paint) {
    return drawnIcon(size, paint);
}

// Paints on a 20-unit square in a colour of the palette, looked up when drawn.
QIcon inked(IconInk ink, std::function<void(QPainter &, const QColor &)> paint) {
    return paletteIcon(
        [paint = std::move(paint)](QPainter &p, const QRectF &rect, const QColor &color) {
            // save and restore bracket the hint and transform, so the painter goes back to
            // paletteIcon as it came.
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(rect.topLeft());
            // A 30 by 30 rectangle gives a scale of 1.5, so the centre point 10,10 lands 15,15
            // from the rectangle's corner.
            p.scale(rect.width() / kIconSize, rect.height() / kIconSize);
            paint(p, color);
            p.restore();
        },
        ink, kIconSize);
}

// The width is in grid units, so inside inked it grows with the rectangle too.
QPen line(const QColor &color, qreal width = 1.6) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

QIcon atSign(IconInk ink) {
    return inked(ink, [](QPainter &p, const QColor &color) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(10, 10), 3.2, 3.2);
        // The outer ring opens towards the tail that joins the inner circle.
        QPainterPath ring;
        ring.moveTo(13.2, 7.5);
        ring.lineTo(13.2, 11.2);
        ring.cubicTo(13.2, 13.6, 16.5, 13.6, 16.5, 10.5);
        // Starts at the 3 o'clock point of a 13-unit circle round 10,10 and sweeps 300 degrees
        // counter-clockwise, so 60 degrees of the ring stay open.
        ring.arcTo(QRectF(3.5, 3.5, 13, 13), 0, 300);
        p.drawPath(ring);
    });
}

QIcon lock(IconInk ink) {
    return inked(ink, [](QPainter &p, const QColor &color) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(4.5, 9, 11, 8), 1.8, 1.8);
        QPainterPath shackle;
        shackle.moveTo(7, 9);
        shackle.lineTo(7, 6.5);
        // From the left end at 7,6.5 a negative sweep turns clockwise over the top to 13,6.5,
        // forming the shackle's bow.
        shackle.arcTo(QRectF(7, 3.5, 6, 6), 180, -180);
        shackle.lineTo(13, 9);
        p.drawPath(shackle);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        // A filled dot in the body serves as the keyhole.
        p.drawEllipse(QPointF(10, 13), 1.1, 1.1);
    });
}

QIcon eye(IconInk ink, bool crossed) {
    return inked(ink, [crossed](QPainter &p, const QColor &color) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        QPainterPath lid;
        lid.moveTo(2.5, 10);
        // The control point at y 2 lifts the upper lid; a quadratic curve peaks halfway to it, at
        // y 6.
        lid.quadTo(10, 2, 17.5, 10);
        lid.quadTo(10, 18, 2.5, 10);
        p.drawPath(lid);
        p.drawEllipse(QPointF(10, 10), 2.6, 2.6);
        if (crossed) {
            p.drawLine(QPointF(4, 16), QPointF(16, 4));
        }
    });
}

QIcon spinnerFrame(const QColor &color, int size, qreal stroke, qreal angle) {
    return drawn(size, [&](QPainter &p) {
        p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        // Insetting by half the stroke keeps the pen inside the pixmap: size 20 with stroke 2
        // gives the box 1,1,18,18, so the line spans 0 to 20.
        const qreal inset = stroke / 2;
        const QRectF box(inset, inset, size - stroke, size - stroke);
        // Qt counts angles counter-clockwise in sixteenths of a degree; a three-quarter arc turning clockwise.
        p.drawArc(box, int(-angle * 16), 270 * 16);
    });
}

}  // namespace qm::ui::login_icons
