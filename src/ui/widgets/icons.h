#pragma once

#include "app/inbox/action_visual.h"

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
};

void paintIcon(QPainter &painter, Icon icon, const QRectF &rect, const QColor &color);
QIcon makeIcon(Icon icon, const QColor &color, int size);
// The icon for an interface laid out in `direction`: pictures that point along the line of reading (back, reply,
// forward, send) are mirrored in right-to-left layouts.
QIcon makeIcon(Icon icon, const QColor &color, int size, Qt::LayoutDirection direction);
bool pointsAlongReading(Icon icon);

// The picture of an action role.
Icon iconOf(app::ActionIcon icon);

}  // namespace qm::ui
