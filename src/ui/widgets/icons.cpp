/*
 * Draws the application's line icons as vector paths on a 24-unit grid. paintIcon maps the grid
 * onto any rectangle and sets a round-capped 1.8-unit pen with no brush before handing off to
 * draw, which picks the shape by enum value. The few shapes that fill use the given colour and
 * clear the brush again afterwards. makeIcon wraps paintIcon into a palette icon and passes along
 * whether the shape points along the reading direction. iconOf maps the app's action icons onto
 * these shapes.
 */
#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace qm::ui {

namespace {

// All coordinates in draw are in these units; a 24-pixel rectangle draws them one to one.
constexpr qreal kGrid = 24.0;
// The pen width in grid units scales with the icon: at 18 pixels it becomes 1.35 pixels.
constexpr qreal kStroke = 1.8;

// An outlined envelope 18 by 13 units, with a V flap whose point meets at (12, 13).
void envelope(QPainter &p) {
    p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
    QPainterPath flap;
    flap.moveTo(3.5, 7);
    flap.lineTo(12, 13);
    flap.lineTo(20.5, 7);
    p.drawPath(flap);
}

// The head is one closed path: a flat top, a waist narrowing at y 10 and a wide base at y 14. The
// needle then runs down from 14 to 21.
void pin(QPainter &p, bool filled, const QColor &color) {
    QPainterPath head;
    head.moveTo(8, 3.5);
    head.lineTo(16, 3.5);
    head.lineTo(15, 10);
    head.lineTo(18, 14);
    head.lineTo(6, 14);
    head.lineTo(9, 10);
    head.closeSubpath();
    // The filled form paints the head in the ink colour. The brush is cleared straight after, so
    // the needle and any later shape stay outlined.
    if (filled)
        p.setBrush(color);
    p.drawPath(head);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(12, 14), QPointF(12, 21));
}

// A head circle and a curved shoulder line, centred on cx so that personAdd can move the figure
// left to make room for the plus.
void person(QPainter &p, qreal cx) {
    p.drawEllipse(QPointF(cx, 8), 3.6, 3.6);
    QPainterPath body;
    body.moveTo(cx - 7, 20);
    body.cubicTo(cx - 7, 14.5, cx + 7, 14.5, cx + 7, 20);
    p.drawPath(body);
}

// An open tray whose front notch dips to y 15.5 between x 10 and 14, inside a rounded box.
void tray(QPainter &p) {
    QPainterPath path;
    path.moveTo(3.5, 13);
    path.lineTo(8.5, 13);
    path.lineTo(10, 15.5);
    path.lineTo(14, 15.5);
    path.lineTo(15.5, 13);
    path.lineTo(20.5, 13);
    p.drawPath(path);
    p.drawRoundedRect(QRectF(3.5, 4, 17, 16), 2, 2);
}

// A slanted pencil as a closed outline rising up and to the right from the tip. For Icon::pen, tip
// (4, 20) and length 11 give the corners (5, 16), (16, 5), (19, 8) and (8, 19).
void pencil(QPainter &p, QPointF tip, qreal length) {
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip + QPointF(1, -4));
    path.lineTo(tip + QPointF(1 + length, -4 - length));
    path.lineTo(tip + QPointF(4 + length, -1 - length));
    path.lineTo(tip + QPointF(4, -1));
    path.closeSubpath();
    p.drawPath(path);
}

// A left-pointing chevron whose point sits at x 3.5 + shift; replyAll draws two of them at
// different shifts.
void replyArrow(QPainter &p, qreal shift) {
    QPainterPath arrow;
    arrow.moveTo(9 + shift, 6);
    arrow.lineTo(3.5 + shift, 11.5);
    arrow.lineTo(9 + shift, 17);
    p.drawPath(arrow);
}

// An arrow turning back, pointing to the left.
void replyShape(QPainter &p) {
    replyArrow(p, 0);
    QPainterPath tail;
    tail.moveTo(3.5, 11.5);
    tail.lineTo(14, 11.5);
    // The tail runs right from the arrow's point and then curves down to (20.5, 18.5).
    tail.cubicTo(18, 11.5, 20.5, 14, 20.5, 18.5);
    p.drawPath(tail);
}

// Works in grid units with the pen paintIcon set; the colour is used only by the shapes that fill.
void draw(QPainter &p, Icon icon, const QColor &color) {
    switch (icon) {
        case Icon::menu:
            // Three bars at equal 5.5-unit steps.
            for (const qreal y : {6.5, 12.0, 17.5})
                p.drawLine(QPointF(4, y), QPointF(20, y));
            break;
        case Icon::pen:
            pencil(p, QPointF(4, 20), 11);
            break;
        case Icon::refresh: {
            QPainterPath arc;
            // Qt measures angles counter-clockwise from three o'clock. The arc starts at 60
            // degrees and sweeps 300, which leaves a 60-degree gap at the upper right where the
            // arrowhead sits.
            arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
            arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
            p.drawPath(arc);
            QPainterPath head;
            head.moveTo(15.5, 3.5);
            head.lineTo(16.2, 8);
            head.lineTo(11.8, 8.6);
            p.drawPath(head);
            break;
        }
        case Icon::search:
            p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
            p.drawLine(QPointF(15, 15), QPointF(20, 20));
            break;
        case Icon::close:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case Icon::back: {
            QPainterPath path;
            path.moveTo(11, 5);
            path.lineTo(4, 12);
            path.lineTo(11, 19);
            p.drawPath(path);
            // The shaft starts at 4.5, just inside the point at x 4, so the round caps meet
            // without a visible notch.
            p.drawLine(QPointF(4.5, 12), QPointF(20, 12));
            break;
        }
        case Icon::allInboxes:
            // Two stacked trays, each with a slot line across its middle.
            p.drawRoundedRect(QRectF(3.5, 3.5, 17, 7.5), 1.5, 1.5);
            p.drawRoundedRect(QRectF(3.5, 13, 17, 7.5), 1.5, 1.5);
            p.drawLine(QPointF(8, 7.2), QPointF(16, 7.2));
            p.drawLine(QPointF(8, 16.8), QPointF(16, 16.8));
            break;
        case Icon::person:
            person(p, 12);
            break;
        case Icon::personAdd:
            person(p, 10);
            // A plus made of two 6-unit bars crossing at (19, 9), to the right of the figure moved
            // left.
            p.drawLine(QPointF(19, 6), QPointF(19, 12));
            p.drawLine(QPointF(16, 9), QPointF(22, 9));
            break;
        case Icon::bell: {
            QPainterPath bell;
            bell.moveTo(5, 17);
            bell.lineTo(6.5, 15);
            bell.lineTo(6.5, 10.5);
            // The bell's dome is one cubic curve over the top between x 6.5 and 17.5; the flared
            // rim closes the path at y 17.
            bell.cubicTo(6.5, 3.5, 17.5, 3.5, 17.5, 10.5);
            bell.lineTo(17.5, 15);
            bell.lineTo(19, 17);
            bell.closeSubpath();
            p.drawPath(bell);
            p.drawLine(QPointF(10.5, 20), QPointF(13.5, 20));
            break;
        }
        case Icon::newspaper:
            p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 1.5, 1.5);
            // A picture box at the top left with two text lines beside it and one full line below.
            p.drawRect(QRectF(6.5, 7.5, 5, 4.5));
            p.drawLine(QPointF(14, 8), QPointF(17.5, 8));
            p.drawLine(QPointF(14, 11.5), QPointF(17.5, 11.5));
            p.drawLine(QPointF(6.5, 15.5), QPointF(17.5, 15.5));
            break;
        case Icon::pushPin:
            pin(p, false, color);
            break;
        case Icon::pushPinFilled:
            pin(p, true, color);
            break;
        case Icon::attachment: {
            QPainterPath clip;
            clip.moveTo(16.5, 8);
            clip.lineTo(16.5, 16);
            // Negative sweeps turn clockwise. The clip runs down the right side, round a large
            // bottom, up the left, over a smaller top, down the inner right, round a small bottom
            // and up to y 8.
            clip.arcTo(QRectF(7.5, 11.5, 9, 9), 0, -180);
            clip.lineTo(7.5, 6.5);
            clip.arcTo(QRectF(7.5, 3.5, 6, 6), 180, -180);
            clip.lineTo(13.5, 15);
            clip.arcTo(QRectF(10.5, 13.5, 3, 3), 0, -180);
            clip.lineTo(10.5, 8);
            p.drawPath(clip);
            break;
        }
        case Icon::inbox:
            tray(p);
            break;
        case Icon::drafts:
            // A page with two text lines, and a short pencil crossing its lower right corner.
            p.drawRoundedRect(QRectF(4, 3.5, 13, 17), 1.5, 1.5);
            p.drawLine(QPointF(7, 8), QPointF(14, 8));
            p.drawLine(QPointF(7, 11.5), QPointF(12, 11.5));
            pencil(p, QPointF(12, 21), 6);
            break;
        case Icon::send: {
            QPainterPath plane;
            plane.moveTo(3.5, 4.5);
            // An outlined paper plane with its nose at (21, 12) and a notch at x 6; the centre
            // line marks the fold.
            plane.lineTo(21, 12);
            plane.lineTo(3.5, 19.5);
            plane.lineTo(6, 12);
            plane.closeSubpath();
            p.drawPath(plane);
            p.drawLine(QPointF(6, 12), QPointF(13, 12));
            break;
        }
        case Icon::archive:
            // A lid wider than the box below it, and a handle slot on the box.
            p.drawRoundedRect(QRectF(3, 4, 18, 5), 1, 1);
            p.drawRect(QRectF(4.5, 9, 15, 11));
            p.drawLine(QPointF(10, 12.5), QPointF(14, 12.5));
            break;
        case Icon::report: {
            QPainterPath oct;
            const QPointF pts[] = {{8.3, 3.5},   {15.7, 3.5}, {20.5, 8.3}, {20.5, 15.7},
                                   {15.7, 20.5}, {8.3, 20.5}, {3.5, 15.7}, {3.5, 8.3}};
            oct.moveTo(pts[0]);
            for (const auto &point : pts)
                oct.lineTo(point);
            oct.closeSubpath();
            p.drawPath(oct);
            p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
            // With round caps, a drawn point shows as a dot as wide as the stroke.
            p.drawPoint(QPointF(12, 16.5));
            break;
        }
        case Icon::trash:
            // The lid line and the handle above it come first, then the can and two inner lines.
            p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
            p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
            p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
            p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
            p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
            p.drawLine(QPointF(10, 10), QPointF(10, 17));
            p.drawLine(QPointF(14, 10), QPointF(14, 17));
            break;
        case Icon::folder: {
            QPainterPath path;
            // A folder outline with its tab raised on the left, between x 3.5 and 11.5.
            path.moveTo(3.5, 18.5);
            path.lineTo(3.5, 5.5);
            path.lineTo(9.5, 5.5);
            path.lineTo(11.5, 8);
            path.lineTo(20.5, 8);
            path.lineTo(20.5, 18.5);
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case Icon::swipe: {
            // Two opposite arrows on parallel lines: the upper one points right, the lower one
            // left.
            p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
            QPainterPath heads;
            heads.moveTo(17, 5.5);
            heads.lineTo(20.5, 9);
            heads.lineTo(17, 12.5);
            heads.moveTo(7, 11.5);
            heads.lineTo(3.5, 15);
            heads.lineTo(7, 18.5);
            p.drawPath(heads);
            p.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
            break;
        }
        case Icon::signature:
            // A pencil over a baseline that spans the whole icon.
            pencil(p, QPointF(5, 16), 10);
            p.drawLine(QPointF(3.5, 20.5), QPointF(20.5, 20.5));
            break;
        case Icon::logout: {
            QPainterPath door;
            // An open door frame on the left and an arrow leaving to the right through its gap.
            door.moveTo(11, 4);
            door.lineTo(4, 4);
            door.lineTo(4, 20);
            door.lineTo(11, 20);
            p.drawPath(door);
            p.drawLine(QPointF(9, 12), QPointF(20, 12));
            QPainterPath head;
            head.moveTo(16.5, 8.5);
            head.lineTo(20, 12);
            head.lineTo(16.5, 15.5);
            p.drawPath(head);
            break;
        }
        case Icon::envelopeCheck: {
            // The same envelope as envelope(), but with its flap meeting at y 12.5, and a tick
            // crossing the lower right corner.
            p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
            QPainterPath flap;
            flap.moveTo(3.5, 7);
            flap.lineTo(12, 12.5);
            flap.lineTo(20.5, 7);
            p.drawPath(flap);
            QPainterPath check;
            check.moveTo(14.5, 18);
            check.lineTo(17, 20.5);
            check.lineTo(22, 15);
            p.drawPath(check);
            break;
        }
        case Icon::markRead: {
            QPainterPath open;
            // An opened envelope: the flap rises to a peak at the top, and the inner fold drops to
            // y 15.5.
            open.moveTo(3.5, 10);
            open.lineTo(12, 4);
            open.lineTo(20.5, 10);
            open.lineTo(20.5, 20);
            open.lineTo(3.5, 20);
            open.closeSubpath();
            p.drawPath(open);
            QPainterPath fold;
            fold.moveTo(4, 10.5);
            fold.lineTo(12, 15.5);
            fold.lineTo(20, 10.5);
            p.drawPath(fold);
            break;
        }
        case Icon::markUnread:
            envelope(p);
            // A filled dot in the ink colour at the upper right. The brush is cleared again
            // afterwards, so later drawing stays outlined.
            p.setBrush(color);
            p.drawEllipse(QPointF(19, 6), 2.6, 2.6);
            p.setBrush(Qt::NoBrush);
            break;
        case Icon::blocked:
            // A ring with one diagonal bar across it.
            p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            break;
        case Icon::reply:
            replyShape(p);
            break;
        case Icon::replyAll: {
            replyArrow(p, 4.5);
            QPainterPath tail;
            tail.moveTo(8, 11.5);
            tail.lineTo(15, 11.5);
            tail.cubicTo(19, 11.5, 21, 14, 21, 18.5);
            p.drawPath(tail);
            // The first arrow's point, at x 8, meets the tail; the second arrow is shifted to x 2,
            // outside it, to show the extra recipients.
            replyArrow(p, -1.5);
            break;
        }
        case Icon::forward:
            // Forward is reply mirrored: translating by the grid width and flipping x maps each x
            // to 24 − x. paintIcon's restore undoes this transform.
            p.translate(kGrid, 0);
            p.scale(-1, 1);
            replyShape(p);
            break;
        case Icon::sendFilled: {
            QPainterPath plane;
            plane.moveTo(3, 4);
            plane.lineTo(21, 12);
            plane.lineTo(3, 20);
            plane.lineTo(5.5, 12);
            plane.closeSubpath();
            // The filled plane drops the pen and fills in the ink colour; it is slightly larger
            // than the outlined send, from (3, 4) to (21, 12).
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(plane);
            break;
        }
        case Icon::file: {
            QPainterPath sheet;
            sheet.moveTo(6, 3);
            sheet.lineTo(14, 3);
            sheet.lineTo(19, 8);
            sheet.lineTo(19, 21);
            sheet.lineTo(6, 21);
            sheet.closeSubpath();
            p.drawPath(sheet);
            // The folded corner: a line down from the cut and across to the right edge.
            p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
            break;
        }
        case Icon::hiddenImage: {
            // A picture crossed out: images are held back.
            p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
            p.drawEllipse(QPointF(9, 9.5), 1.6, 1.6);
            QPainterPath hills;
            hills.moveTo(4, 17);
            hills.lineTo(9, 13);
            hills.lineTo(12, 15.5);
            hills.lineTo(15.5, 11.5);
            hills.lineTo(20, 16);
            p.drawPath(hills);
            // The slash runs corner to corner, from the lower left to the upper right.
            p.drawLine(QPointF(3, 21), QPointF(21, 3));
            break;
        }
        case Icon::expandMore: {
            QPainterPath chevron;
            chevron.moveTo(6.5, 9.5);
            // A downward chevron 11 units wide with its point at (12, 15).
            chevron.lineTo(12, 15);
            chevron.lineTo(17.5, 9.5);
            p.drawPath(chevron);
            break;
        }
        case Icon::power: {
            // An open ring with a bar through its gap at the top.
            p.drawArc(QRectF(4.5, 5, 15, 15), 125 * 16, -250 * 16);
            p.drawLine(QPointF(12, 3), QPointF(12, 11.5));
            break;
        }
        case Icon::computer: {
            // A screen with a stand and a base line below it.
            p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
            p.drawLine(QPointF(12, 16), QPointF(12, 20));
            p.drawLine(QPointF(8, 20), QPointF(16, 20));
            break;
        }
    }
}

}  // namespace

// Saves first, so the translate, the scale, the pen and any transform a shape adds all vanish
// afterwards.
void paintIcon(QPainter &painter, Icon icon, const QRectF &rect, const QColor &color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // Separate x and y scales: a rectangle that is not square stretches the icon.
    painter.scale(rect.width() / kGrid, rect.height() / kGrid);
    painter.setPen(QPen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter, icon, color);
    painter.restore();
}

// True for shapes with a left or right sense; makeIcon passes this on to paletteIcon with the
// painter.
bool pointsAlongReading(Icon icon) {
    switch (icon) {
        case Icon::back:
        case Icon::reply:
        case Icon::replyAll:
        case Icon::forward:
        case Icon::send:
        case Icon::sendFilled:
        case Icon::logout:
            return true;
        default:
            return false;
    }
}

QIcon makeIcon(Icon icon, IconInk ink, int size) {
    return paletteIcon(
        [icon](QPainter &painter, const QRectF &rect, const QColor &color) { paintIcon(painter, icon, rect, color); },
        ink, size, pointsAlongReading(icon));
}

// Any value not listed, blocked included, maps to Icon::blocked.
Icon iconOf(app::ActionIcon icon) {
    switch (icon) {
        case app::ActionIcon::archiveOutlined:
            return Icon::archive;
        case app::ActionIcon::deleteOutlined:
            return Icon::trash;
        case app::ActionIcon::markEmailReadOutlined:
            return Icon::markRead;
        case app::ActionIcon::markEmailUnreadOutlined:
            return Icon::markUnread;
        case app::ActionIcon::pushPinOutlined:
            return Icon::pushPin;
        case app::ActionIcon::pushPinFilled:
            return Icon::pushPinFilled;
        case app::ActionIcon::blocked:
            break;
    }
    return Icon::blocked;
}

}  // namespace qm::ui
