#pragma once

#include "app/inbox/action_visual.h"
#include "ui/widgets/palette_icon.h"

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace qm::ui {

// The line icons of the mail window, drawn in one colour on a 24-unit grid at any size and pixel ratio.
enum class Icon {
    menu,
    pen,
    refresh,
    search,
    close,
    back,
    allInboxes,
    person,
    personAdd,
    bell,
    newspaper,
    pushPin,
    pushPinFilled,
    attachment,
    inbox,
    drafts,
    send,
    archive,
    report,
    trash,
    folder,
    swipe,
    signature,
    logout,
    envelopeCheck,
    markRead,
    markUnread,
    blocked,
    reply,
    replyAll,
    forward,
    sendFilled,
    file,
    hiddenImage,
    expandMore,
    power,
    computer,
};

void paintIcon(QPainter &painter, Icon icon, const QRectF &rect, const QColor &color);
// The icon drawn in `ink` from the palette current when it is drawn. Pictures that point along the line of reading
// (back, reply, forward, send, sign out) are mirrored while the application is laid out right to left.
QIcon makeIcon(Icon icon, IconInk ink, int size);
bool pointsAlongReading(Icon icon);

// The picture of an action role.
Icon iconOf(app::ActionIcon icon);

}  // namespace qm::ui
