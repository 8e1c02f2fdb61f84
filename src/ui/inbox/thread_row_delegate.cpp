/*
 * Turns each list row into paint calls and a height. kindOf reads the row kind from the model's
 * KindRole, and baseContext gathers what every row shares: palette colours, font, direction,
 * texts, paint time and row style. paint and sizeHint then branch on that kind. Conversation rows
 * also take per-key state from the view (selection, hover, toolbar room, swipe offset) before
 * paintThreadRow draws them. Their height scales with the view's collapse factor for that key, so
 * a row can shrink away.
 */
#include "ui/inbox/thread_row_delegate.h"

#include "app/inbox/action_visual.h"
#include "core/theme/component_styles.h"
#include "core/theme/inbox_tokens.h"
#include "ui/inbox/thread_list_model.h"
#include "ui/inbox/thread_list_view.h"
#include "ui/inbox/thread_row_painter.h"
#include "ui/widgets/spinner.h"

#include <QPainter>

#include <cmath>

namespace qm::ui::inbox {

namespace tokens = core::theme::tokens;
namespace sizes = core::theme::inbox;
using Kind = ThreadListModel::Kind;

namespace {

Kind kindOf(const QModelIndex &index) {
    return Kind(index.data(ThreadListModel::KindRole).toInt());
}

}  // namespace

ThreadRowDelegate::ThreadRowDelegate(ThreadListView *view) : QAbstractItemDelegate(view), m_view(view) {}

// Built afresh on every call, so a change of palette, font, direction or account display shows on
// the next paint with no cache to clear.
RowPaintContext ThreadRowDelegate::baseContext(const QRect &rect) const {
    RowPaintContext c;
    c.rect = rect;
    c.colors = RowColors::of(m_view->palette());
    c.font = m_view->font();
    c.direction = m_view->layoutDirection();
    c.texts = &m_view->texts();
    c.now = m_view->paintTime();
    c.style = &threadRowStyle(m_view->showAccount());
    return c;
}

int ThreadRowDelegate::endMarksWidth(const QModelIndex &index) const {
    // Measured with an empty rect: the end-mark widths depend only on fonts, texts, style and the
    // conversation, not on where the row sits.
    const domain::MailThread *thread = kindOf(index) == Kind::thread ? threadOf(index) : nullptr;
    return thread ? rowEndMarksWidth(baseContext(QRect()), *thread) : 0;
}

void ThreadRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    RowPaintContext c = baseContext(option.rect);
    switch (kindOf(index)) {
        case Kind::header:
            paintSectionHeader(*painter, c, c.texts->pinned());
            return;
        case Kind::gap:
            return;
        case Kind::more: {
            // A square of the spinner token's size, centred on the row's centre point; the angle
            // comes from the view, so the row only draws one frame.
            const QRectF box(option.rect.center().x() - tokens::spinnerSize / 2.0,
                             option.rect.center().y() - tokens::spinnerSize / 2.0, tokens::spinnerSize,
                             tokens::spinnerSize);
            paintSpinner(*painter, box, c.colors.primary, m_view->spinnerAngle(), 270);
            return;
        }
        case Kind::thread:
            break;
    }
    const domain::MailThread *thread = threadOf(index);
    if (!thread)
        return;
    const QString key = index.data(ThreadListModel::KeyRole).toString();
    c.selected = option.state.testFlag(QStyle::State_Selected);
    c.hovered = m_view->isHovered(key);
    c.toolbarRoom = m_view->toolbarRoom(key);
    c.swipeOffset = m_view->swipeOffset(key);
    // The revealed action follows the drag's direction: a positive offset means the row moved
    // right, so the right-ward action is asked for.
    if (c.swipeOffset != 0)
        c.behind = app::ActionVisual::of(m_view->actionFor(c.swipeOffset > 0), *thread, *c.texts);
    paintThreadRow(*painter, c, *thread);
}

QSize ThreadRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    switch (kindOf(index)) {
        case Kind::header:
            return {0, sizes::sectionHeaderHeight};
        case Kind::gap:
            return {0, sizes::pinnedGap};
        case Kind::more:
            return {0, sizes::spinnerRowHeight};
        case Kind::thread:
            break;
    }
    const QString key = index.data(ThreadListModel::KeyRole).toString();
    // Width 0 leaves the width to the view. Example: a style height of 72 and a collapse of 0.5
    // give lround(36.0) = 36 pixels, and a collapse of 0 gives an empty row.
    return {0, int(std::lround(threadRowStyle(m_view->showAccount()).height() * m_view->collapse(key)))};
}

}  // namespace qm::ui::inbox
