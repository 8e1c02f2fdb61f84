/*
 * Draws the reading pane's line icons with QPainter on a 24-unit square. Each public function
 * hands a painting lambda to drawnIcon along with the requested size and that 24-unit design size.
 * Small helpers set a round-capped pen and draw the pieces shared between icons: a closed
 * envelope, a push pin, and a left-pointing reply arrow with its curved tail. forward draws no
 * path of its own; it mirrors the reply shape. openEnvelope is the mark-read case of action.
 */
#include "ui/reading/reading_icons.h"

#include "ui/widgets/drawn_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace qm::ui::reading_icons {

namespace {

// Paints on a 24-unit square.
QIcon drawn(int size, const std::function<void(QPainter &)> &paint) {
    // Every coordinate below is in these 24 units, so 12 is the centre line of the icon whatever
    // pixel size is asked.
    return drawnIcon(size, 24, paint);
}

// Round caps and joins soften the open ends and corners of the strokes; the width is given in the
// same 24 units as the shapes.
QPen line(const QColor &color, qreal width = 1.7) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Closed envelope: an 18 by 13 rounded body with a V flap whose point sits on the centre line x =
// 12; the unread icon draws it and then adds a dot.
void envelope(QPainter &p, const QColor &color) {
    p.setPen(line(color));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
    QPainterPath flap;
    flap.moveTo(3.5, 7);
    flap.lineTo(12, 13);
    flap.lineTo(20.5, 7);
    p.drawPath(flap);
}

// The head is a closed outline so that, when filled is true, the brush fills it for the
// pushPinFilled look; the needle then runs from the head's base at y = 13 down to 20.5.
void pin(QPainter &p, const QColor &color, bool filled) {
    p.setPen(line(color));
    p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    QPainterPath head;
    head.moveTo(8, 3.5);
    head.lineTo(16, 3.5);
    head.lineTo(15, 9);
    head.lineTo(18, 13);
    head.lineTo(6, 13);
    head.lineTo(9, 9);
    head.closeSubpath();
    p.drawPath(head);
    p.drawLine(QPointF(12, 13), QPointF(12, 20.5));
}

// A left-pointing chevron with its tip at (3.5 + shift, 11.5); shift slides it sideways so that
// replyAll can draw two heads 6 units apart.
void replyArrow(QPainter &p, qreal shift) {
    QPainterPath arrow;
    arrow.moveTo(9 + shift, 6);
    arrow.lineTo(3.5 + shift, 11.5);
    arrow.lineTo(9 + shift, 17);
    p.drawPath(arrow);
}

// An arrow turning back, pointing to the left.
void replyShape(QPainter &p) {
    // The tail starts exactly at the arrow's tip, runs right to x = 14, then bends down to (20.5,
    // 18.5), so arrow and tail read as one stroke.
    replyArrow(p, 0);
    QPainterPath tail;
    tail.moveTo(3.5, 11.5);
    tail.lineTo(14, 11.5);
    tail.cubicTo(18, 11.5, 20.5, 14, 20.5, 18.5);
    p.drawPath(tail);
}

}  // namespace

// One switch over the action icons; every case starts from the same pen and no brush, and only the
// unread dot sets a brush. An ActionIcon value without a case here paints nothing.
QIcon action(app::ActionIcon icon, const QColor &color, int size) {
    return drawn(size, [&](QPainter &p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        switch (icon) {
            case app::ActionIcon::archiveOutlined:
                p.drawRoundedRect(QRectF(3, 4, 18, 5), 1.5, 1.5);
                p.drawRoundedRect(QRectF(4.5, 9, 15, 11), 1.5, 1.5);
                p.drawLine(QPointF(10, 13), QPointF(14, 13));
                break;
            case app::ActionIcon::deleteOutlined:
                p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
                p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
                p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
                p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
                p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
                p.drawLine(QPointF(10, 10), QPointF(10, 17));
                p.drawLine(QPointF(14, 10), QPointF(14, 17));
                break;
            case app::ActionIcon::markEmailReadOutlined: {
                // An opened envelope.
                QPainterPath body;
                body.moveTo(3, 10);
                body.lineTo(12, 4);
                body.lineTo(21, 10);
                body.lineTo(21, 19.5);
                body.lineTo(3, 19.5);
                body.closeSubpath();
                p.drawPath(body);
                QPainterPath fold;
                fold.moveTo(3.5, 10.5);
                fold.lineTo(12, 15.5);
                fold.lineTo(20.5, 10.5);
                p.drawPath(fold);
                break;
            }
            case app::ActionIcon::markEmailUnreadOutlined:
                envelope(p, color);
                // The brush is set only after the outlined envelope is drawn, so just the dot at
                // the top-right corner is filled.
                p.setBrush(color);
                p.drawEllipse(QPointF(19.5, 5.5), 2.6, 2.6);
                break;
            case app::ActionIcon::pushPinOutlined:
                pin(p, color, false);
                break;
            case app::ActionIcon::pushPinFilled:
                pin(p, color, true);
                break;
            case app::ActionIcon::blocked:
                // A circle of radius 8.5 crossed by a diagonal from lower left to upper right.
                p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
                p.drawLine(QPointF(6, 18), QPointF(18, 6));
                break;
        }
    });
}

QIcon openEnvelope(const QColor &color, int size) {
    return action(app::ActionIcon::markEmailReadOutlined, color, size);
}

QIcon paperclip(const QColor &color, int size) {
    return drawn(size, [&](QPainter &p) {
        p.setPen(line(color));
        QPainterPath clip;
        clip.moveTo(16, 7);
        clip.lineTo(16, 16.5);
        // In Qt a negative sweep turns clockwise, so the outer loop, the top bend and the inner
        // loop join into one continuous path with no lifts.
        clip.arcTo(QRectF(8, 12.5, 8, 8), 0, -180);
        clip.lineTo(8, 6);
        clip.arcTo(QRectF(8, 2.5, 6, 6), 180, -180);
        clip.lineTo(14, 16);
        clip.arcTo(QRectF(10, 14, 4, 4), 0, -180);
        clip.lineTo(10, 7);
        p.drawPath(clip);
    });
}

QIcon hiddenImage(const QColor &color, int size) {
    return drawn(size, [&](QPainter &p) {
        p.setPen(line(color));
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        p.drawEllipse(QPointF(9, 9.5), 1.6, 1.6);
        QPainterPath hills;
        hills.moveTo(4, 17);
        hills.lineTo(9, 13);
        hills.lineTo(12, 15.5);
        hills.lineTo(15.5, 11.5);
        hills.lineTo(20, 16);
        p.drawPath(hills);
        // The slash runs corner to corner across the picture to show it is held back.
        p.drawLine(QPointF(3, 21), QPointF(21, 3));
    });
}

QIcon reply(const QColor &color, int size) {
    return drawn(size, [&](QPainter &p) {
        p.setPen(line(color));
        replyShape(p);
    });
}

QIcon replyAll(const QColor &color, int size) {
    return drawn(size, [&](QPainter &p) {
        p.setPen(line(color));
        // The head at shift 4.5 leads the tail that starts at x = 8; the second head at shift -1.5
        // sits behind it, with its tip at x = 2.
        replyArrow(p, 4.5);
        QPainterPath tail;
        tail.moveTo(8, 11.5);
        tail.lineTo(15, 11.5);
        tail.cubicTo(19, 11.5, 21, 14, 21, 18.5);
        p.drawPath(tail);
        replyArrow(p, -1.5);
    });
}

QIcon forward(const QColor &color, int size) {
    return drawn(size, [&](QPainter &p) {
        p.setPen(line(color));
        // translate(24, 0) followed by scale(-1, 1) maps x to 24 - x, so the reply tip at x = 3.5
        // lands at 20.5 and the arrow points right.
        p.translate(24, 0);
        p.scale(-1, 1);
        replyShape(p);
    });
}

}  // namespace qm::ui::reading_icons
