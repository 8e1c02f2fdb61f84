/*
 * Shows the conversation rows of a ThreadListModel and turns pointer, touchpad and key input into
 * selection, opening, swipe actions, drags, pull-to-refresh and requests for older mail. A left
 * press stays `Gesture::undecided` until the pointer passes the slop; it then becomes a swipe, a
 * pull, a scroll or a drag, and the release finishes whichever was chosen. Row swipe state lives
 * in RowSwipes, keyed by row id, and is dropped when rows leave the model. Selection changes are
 * published to the graph's selected-keys provider on a later event-loop turn. A looping animation
 * turns the spinner row only while that row is in view.
 */
#include "ui/inbox/thread_list_view.h"

#include "app/inbox/action_visual.h"
#include "app/inbox/inbox_cells.h"
#include "app/inbox/swipe_settings_controller.h"
#include "app/inbox/thread_actions.h"
#include "app/shell/ui_language.h"
#include "core/async/spawn.h"
#include "core/theme/inbox_tokens.h"
#include "l10n/mail_date_format.h"
#include "ui/inbox/hover_toolbar.h"
#include "ui/inbox/move_dialog.h"
#include "ui/inbox/row_swipes.h"
#include "ui/inbox/thread_row_delegate.h"
#include "ui/inbox/thread_row_painter.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/spinner.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace qm::ui::inbox {

namespace tokens = core::theme::tokens;
namespace sizes = core::theme::inbox;
using domain::MailAction;

namespace {

constexpr int kGestureSlop = 8;     // pixels before a press becomes a swipe, a pull or a scroll
constexpr int kWheelQuietMs = 180;  // no touchpad scroll for this long ends the gesture
constexpr int kMoreRetryMs = 1000;  // while the spinner row stays in view, ask again (retries a failed load)

}  // namespace

// RowSwipes gets two callbacks: one repaints the row with a given key, the other schedules a
// relayout of all items.
ThreadListView::ThreadListView(graph::Graph &graph, QWidget *parent)
    : QListView(parent),
      m_graph(graph),
      m_model(new ThreadListModel(this)),
      m_texts(&app::uiTexts(graph)),
      m_pullIndicator(new Spinner(sizes::pullIndicator, viewport())),
      m_toolbar(new HoverToolbar(viewport())),
      m_swipes(new RowSwipes([this](const QString &key) { updateRow(key); }, [this] { scheduleDelayedItemsLayout(); },
                             this)),
      m_spinner(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("threadList"));
    setModel(m_model);
    setItemDelegate(new ThreadRowDelegate(this));
    // Batched layout lays out long lists 200 rows at a time instead of all at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Ctrl/Shift+click, Shift+arrows and Ctrl+A; headers, the gap and the spinner row are not selectable.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // The lambda reads m_texts on each call, so after retranslate the accessible text follows the
    // new language.
    m_model->setDescribe([this](const domain::MailThread &thread) { return accessibleRowText(thread, *m_texts); });
    m_model->setLoadMore([this] { Q_EMIT loadMoreRequested(); });
    // If an insert or removal leaves no current index, keepCurrent gives the view one again.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, [this] { keepCurrent(); });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { keepCurrent(); });

    m_toolbar->onAction = [this](const domain::MailThread &thread, MailAction action) { runAction(thread, action); };
    m_pullIndicator->hide();

    // The animation runs from 0 to 360 degrees forever (a loop count of -1), and spinnerAngle
    // reads its current value.
    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(360.0);
    m_spinner->setDuration(tokens::spinnerPeriodMs);
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this, [this] {
        // The spinner row is always the last row, so only that row's rectangle is repainted on
        // each animation step.
        const int more = m_model->offersMore() ? int(m_model->rows().size()) - 1 : -1;
        if (more >= 0)
            viewport()->update(visualRect(m_model->index(more)));
    });

    m_wheelEnd.setSingleShot(true);
    m_wheelEnd.setInterval(kWheelQuietMs);
    // The latched wheel key is cleared before finishSwipe runs, so the next horizontal scroll
    // picks the row under the pointer again.
    connect(&m_wheelEnd, &QTimer::timeout, this, [this] {
        const QString key = std::exchange(m_wheelKey, QString());
        if (!key.isEmpty())
            finishSwipe(key);
    });
    m_pullEnd.setSingleShot(true);
    m_pullEnd.setInterval(kWheelQuietMs);
    connect(&m_pullEnd, &QTimer::timeout, this, [this] { endPull(); });
    m_moreCheck.setSingleShot(true);
    m_moreCheck.setInterval(kMoreRetryMs);
    connect(&m_moreCheck, &QTimer::timeout, this, [this] { checkLoadMore(); });

    // Connected to the about-to-be-removed signal so rowsGone can still read the ids of the rows
    // that are leaving.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { rowsGone(first, last); });
    // The check is deferred to a later event-loop turn so it runs after the insertion has
    // finished.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this] { QTimer::singleShot(0, this, [this] { checkLoadMore(); }); });
    // Removed rows leave the selection without a selectionChanged in every case.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { queuePublish(); });
    // setHovered with the unchanged key still calls showFor, so the toolbar picks up the changed
    // conversation data.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        if (m_toolbar->thread())
            setHovered(m_hovered);
    });
    // The swipe settings are read once and then followed.
    m_swipeSettings = m_graph.listen(
        app::swipeSettingsProvider, [](auto, const auto &) {}, false);
}

ThreadListView::~ThreadListView() = default;

// Changes only when the value differs; the relayout lets rows be measured again.
void ThreadListView::setShowAccount(bool show) {
    if (m_showAccount == show)
        return;
    m_showAccount = show;
    scheduleDelayedItemsLayout();
}

// The previously open row is repainted. If the new key is not listed, or is empty, the selection
// is left as it is.
void ThreadListView::setSelectedKey(const std::optional<QString> &key) {
    if (m_selectedKey != key) {
        const auto previous = std::exchange(m_selectedKey, key);
        if (previous)
            updateRow(*previous);
    }
    if (!key)
        return;
    const int row = m_model->rowOf(*key);
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    // A wider selection that holds the open conversation stays; otherwise the open one is the selection.
    const bool selected = selectionModel()->isSelected(index);
    // For example, with three rows selected including the open one, the selection stays; if only
    // another row is selected, the open one replaces it.
    if (selected && (currentIndex() == index || selectionModel()->selectedIndexes().size() > 1))
        return;
    selectOnly(index);
}

void ThreadListView::selectOnly(const QModelIndex &index) {
    // The flag marks the current-index change as programmatic, so currentChanged does not echo it
    // as a selectRequested.
    m_syncingCurrent = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_syncingCurrent = false;
}

// Walks every model row in order, so the result follows list order rather than click order;
// header, gap and spinner rows fall out because threadOf gives null for them.
QList<domain::MailThread> ThreadListView::selectedThreads() const {
    QList<domain::MailThread> threads;
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row);
        if (!selectionModel()->isSelected(index))
            continue;
        if (const domain::MailThread *thread = threadOf(index))
            threads.append(*thread);
    }
    return threads;
}

// With nothing selected, the open conversation is the target if it is still listed; otherwise the
// list is empty.
QList<domain::MailThread> ThreadListView::actionTargets() const {
    QList<domain::MailThread> threads = selectedThreads();
    if (!threads.isEmpty() || !m_selectedKey)
        return threads;
    const int row = m_model->rowOf(*m_selectedKey);
    if (const domain::MailThread *open = row < 0 ? nullptr : threadOf(m_model->index(row)))
        threads.append(*open);
    return threads;
}

void ThreadListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) {
    QListView::selectionChanged(selected, deselected);
    queuePublish();
}

// Published once the selection model (or the model) is done, so that listeners may change it again.
void ThreadListView::queuePublish() {
    // Only the first call before the publish runs queues it, so any number of changes in one turn
    // publish once.
    if (!std::exchange(m_publishQueued, true))
        QTimer::singleShot(0, this, [this] { publishSelection(); });
}

void ThreadListView::publishSelection() {
    m_publishQueued = false;
    const QList<domain::MailThread> threads = selectedThreads();
    QStringList keys;
    keys.reserve(threads.size());
    for (const auto &thread : threads)
        keys.append(thread.key());
    // The provider is written only when the keys differ, so an unchanged selection notifies
    // nobody.
    if (m_graph.read(app::selectedThreadKeysProvider) != keys)
        m_graph.controller(app::selectedThreadKeysProvider).set(keys);
    // A selection narrowed to one conversation (Ctrl+click) opens it.
    if (threads.size() == 1 && m_selectedKey != threads.first().key())
        Q_EMIT selectRequested(threads.first());
}

// Does nothing while a current index exists or the model is empty.
void ThreadListView::keepCurrent() {
    if (currentIndex().isValid() || m_model->rowCount() == 0)
        return;
    // The open conversation's row wins. Otherwise the loop stops at the first conversation row:
    // for header(0), thread(1), thread(2) it picks 1. With no conversation rows, row 0 is used.
    int row = m_selectedKey ? m_model->rowOf(*m_selectedKey) : -1;
    for (int r = 0; row < 0 && r < m_model->rowCount(); ++r)
        if (m_model->row(r).kind == ThreadListModel::Kind::thread)
            row = r;
    m_syncingCurrent = true;
    // NoUpdate moves only the keyboard cursor and leaves the selection untouched.
    selectionModel()->setCurrentIndex(m_model->index(std::max(row, 0)), QItemSelectionModel::NoUpdate);
    m_syncingCurrent = false;
}

void ThreadListView::retranslate(const l10n::AppLocalizations &texts) {
    m_texts = &texts;
    // Every row is repainted so painted texts switch to the new language.
    viewport()->update();
}

// While refreshing, the indicator stays centred near the top; stopping also resets the pulled
// distance so the next pull starts from zero.
void ThreadListView::setRefreshing(bool refreshing) {
    m_refreshing = refreshing;
    if (refreshing) {
        m_pullIndicator->setProgress(-1);
        m_pullIndicator->move((viewport()->width() - m_pullIndicator->width()) / 2, tokens::spaceSm);
        m_pullIndicator->show();
    } else {
        m_pulled = 0;
        m_pullIndicator->hide();
    }
}

qreal ThreadListView::swipeOffset(const QString &key) const {
    return m_swipes->offset(key);
}

qreal ThreadListView::collapse(const QString &key) const {
    return m_swipes->collapse(key);
}

std::optional<QString> ThreadListView::hoveredKey() const {
    return m_hovered.isEmpty() ? std::nullopt : std::optional<QString>(m_hovered);
}

// Degrees within 0 to 360, from the animation's start and end values.
qreal ThreadListView::spinnerAngle() const {
    return m_spinner->currentValue().toReal();
}

bool ThreadListView::isSpinnerTurning() const {
    return m_spinner->state() == QAbstractAnimation::Running;
}

QWidget *ThreadListView::hoverToolbar() const {
    return m_toolbar;
}

MailAction ThreadListView::actionFor(bool towardsRight) const {
    const auto settings = app::swipeSettingsOrDefaults(m_graph.read(app::swipeSettingsProvider));
    // Start to end is rightwards in left-to-right languages, leftwards in right-to-left ones.
    const bool startToEnd = towardsRight == (layoutDirection() == Qt::LeftToRight);
    return startToEnd ? settings.startToEnd : settings.endToStart;
}

const domain::MailThread *ThreadListView::threadAt(const QPoint &pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return nullptr;
    return threadOf(index);
}

void ThreadListView::updateRow(const QString &key) {
    // Unknown keys are ignored; only that row's rectangle is repainted.
    const int row = m_model->rowOf(key);
    if (row >= 0)
        viewport()->update(visualRect(m_model->index(row)));
}

// Repaints both the old and new hovered rows. The toolbar is hidden while swiping, while the row
// is pushed aside, or over a non-conversation row, and is refreshed and re-placed otherwise, even
// when the key is unchanged.
void ThreadListView::setHovered(const QString &key) {
    if (m_hovered != key) {
        const QString previous = std::exchange(m_hovered, key);
        if (!previous.isEmpty())
            updateRow(previous);
        if (!key.isEmpty())
            updateRow(key);
    }
    const int row = key.isEmpty() ? -1 : m_model->rowOf(key);
    if (row < 0 || m_gesture == Gesture::swipe || swipeOffset(key) != 0) {
        m_toolbar->clear();
        return;
    }
    const domain::MailThread *thread = threadOf(model()->index(row, 0));
    if (!thread) {
        m_toolbar->clear();
        return;
    }
    m_toolbar->showFor(*thread, *m_texts);
    placeToolbar();
}

// Zero unless this row is the hovered one and the toolbar shows; then the toolbar's width plus a
// small gap.
int ThreadListView::toolbarRoom(const QString &key) const {
    if (key.isEmpty() || key != m_hovered || !m_toolbar->isVisible())
        return 0;
    return m_toolbar->sizeHint().width() + tokens::spaceSm;
}

// Does nothing unless a listed row is hovered and the toolbar is visible; called on resize and
// scroll to follow the row.
void ThreadListView::placeToolbar() {
    if (m_hovered.isEmpty() || !m_toolbar->isVisible())
        return;
    const int row = m_model->rowOf(m_hovered);
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    const QRect r = visualRect(index);
    const QSize size = m_toolbar->sizeHint();
    // Just before the date and the unread dot, which stay in sight; a swipe started on them is the row's.
    const int end = std::max(core::theme::styles::rowToolbar.inset,
                             static_cast<ThreadRowDelegate *>(itemDelegate())->endMarksWidth(index));
    // For example, in left-to-right with r.right() 399, end 60 and a toolbar 100 wide, x is 240,
    // so the toolbar spans 240 to 339 and leaves the last 60 pixels clear. The toolbar is centred
    // vertically on the row.
    const int x = layoutDirection() == Qt::RightToLeft ? r.left() + end : r.right() + 1 - end - size.width();
    m_toolbar->setGeometry(QRect(QPoint(x, r.center().y() - size.height() / 2), size));
}

void ThreadListView::mousePressEvent(QMouseEvent *event) {
    // The press position and the key of the conversation under it are kept for the gesture
    // decision and for the release.
    m_pressPos = event->position().toPoint();
    const auto *thread = threadAt(m_pressPos);
    m_pressKey = thread ? thread->key() : QString();
    // Only the left button can start a gesture; any other button leaves it at none.
    m_gesture = event->button() == Qt::LeftButton ? Gesture::undecided : Gesture::none;
    m_selectOnRelease = false;
    const bool extends = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    // A plain press selects only once released: a swipe or a drag started here leaves the selection (and the
    // reading pane) alone. A right press keeps it too; the menu acts on the row under it.
    if (thread && ((event->button() == Qt::LeftButton && !extends) || event->button() == Qt::RightButton)) {
        m_selectOnRelease = event->button() == Qt::LeftButton;
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    // Ctrl/Shift presses, presses off conversation rows and other buttons go to the view at once,
    // so extended selection works as usual.
    QListView::mousePressEvent(event);
}

void ThreadListView::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    if (m_gesture == Gesture::undecided) {
        const QPoint moved = pos - m_pressPos;
        // For example, a move of (10, 3) from a row that is not settling is a swipe. (2, 12) with
        // the list scrolled to the top is a pull. (2, -12) is a scroll, and a drag if the press
        // was on a row.
        if (std::abs(moved.x()) > kGestureSlop && std::abs(moved.x()) > std::abs(moved.y()) && !m_pressKey.isEmpty() &&
            !m_swipes->isSettling(m_pressKey)) {
            m_gesture = Gesture::swipe;
            m_toolbar->clear();
        } else if (moved.y() > kGestureSlop && std::abs(moved.y()) > std::abs(moved.x()) &&
                   verticalScrollBar()->value() == verticalScrollBar()->minimum()) {
            m_gesture = Gesture::pull;
        } else if (std::abs(moved.y()) > kGestureSlop) {
            // Up or down from a row drags the conversation (towards a folder); elsewhere it scrolls.
            m_gesture = Gesture::scroll;
            if (!m_pressKey.isEmpty())
                startDrag(m_pressPos);
        }
    }
    switch (m_gesture) {
        case Gesture::swipe:
            // While the pointer stays inside the viewport, the row follows the horizontal distance
            // from the press.
            if (viewport()->rect().contains(pos)) {
                moveSwipe(m_pressKey, pos.x() - m_pressPos.x());
                return;
            }
            {
                // A row pulled out of the list is being dragged, not swiped: it springs back.
                const QString key = m_pressKey;
                // The swipe state is forgotten once the row is back at zero.
                m_swipes->slide(key, 0, sizes::swipeSlideMs, [this, key] { m_swipes->forget(key); });
                startDrag(m_pressPos);
            }
            // startDrag only switches to drag when a conversation is under the press; otherwise
            // the swipe gesture stays and the move ends here.
            if (m_gesture != Gesture::drag)
                return;
            [[fallthrough]];
        case Gesture::drag:
            Q_EMIT threadDragMoved(event->globalPosition().toPoint());
            return;
        case Gesture::pull:
            // Zeroed so the pull distance comes from the press alone, not added to a distance left
            // by wheel pulling.
            m_pulled = 0;
            pull(pos.y() - m_pressPos.y());
            return;
        default:
            break;
    }
    // Scroll, none and undecided gestures fall through to hover tracking.
    const auto *thread = threadAt(pos);
    setHovered(thread ? thread->key() : QString());
    // Dragging with a button down selects nothing by itself; Shift+click does that.
    if (event->buttons() == Qt::NoButton)
        QListView::mouseMoveEvent(event);
}

void ThreadListView::mouseReleaseEvent(QMouseEvent *event) {
    // The gesture is reset first, so every branch below leaves none behind.
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    if (gesture == Gesture::swipe) {
        finishSwipe(m_pressKey);
        return;
    }
    if (gesture == Gesture::pull) {
        endPull();
        return;
    }
    if (gesture == Gesture::drag) {
        endDrag(event->globalPosition().toPoint(), true);
        return;
    }
    // A click needs the left button, no gesture decided, and a press that was held back; the
    // exchange also clears that flag.
    const bool click =
        event->button() == Qt::LeftButton && gesture == Gesture::undecided && std::exchange(m_selectOnRelease, false);
    const QModelIndex index = indexAt(event->position().toPoint());
    const auto *thread = click ? threadOf(index) : nullptr;
    // A release on another row than the press, or on a row still settling from a swipe, opens
    // nothing.
    if (!thread || thread->key() != m_pressKey || m_swipes->isSettling(m_pressKey)) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // The press held back until now reaches the view, so that it selects and sets the anchor a later Shift+click
    // extends from, as for any click.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->globalPosition(), Qt::LeftButton,
                      Qt::LeftButton, event->modifiers(), event->pointingDevice());
    // The synthesized press goes straight to the base class, past this class's own hold-back.
    QListView::mousePressEvent(&press);
    QListView::mouseReleaseEvent(event);
    Q_EMIT openRequested(*thread);
}

// Does nothing unless a conversation lies under the press. The override cursor set here is
// restored by endDrag.
void ThreadListView::startDrag(const QPoint &pos) {
    const QModelIndex pressed = indexAt(pos);
    const domain::MailThread *thread = threadOf(pressed);
    if (!thread)
        return;
    // The selection goes along when the row is part of it; otherwise the row alone.
    m_dragged = selectionModel()->isSelected(pressed) ? selectedThreads() : QList<domain::MailThread>{*thread};
    m_gesture = Gesture::drag;
    m_toolbar->clear();
    QGuiApplication::setOverrideCursor(Qt::DragMoveCursor);
}

// The dragged list is handed over and cleared; dropped is false when the drag was cancelled or the
// view hidden.
void ThreadListView::endDrag(const QPoint &globalPos, bool dropped) {
    m_gesture = Gesture::none;
    QGuiApplication::restoreOverrideCursor();
    Q_EMIT threadDragEnded(globalPos, std::exchange(m_dragged, {}), dropped);
}

void ThreadListView::contextMenuEvent(QContextMenuEvent *event) {
    const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
    // The menu key arrives twice on some platforms: as a key and as a context-menu request.
    if (!byMouse && m_menu && m_menu->isVisible()) {
        event->accept();
        return;
    }
    // A mouse request uses the row under the pointer; a keyboard request uses the current row.
    const QModelIndex index = byMouse ? indexAt(viewport()->mapFromGlobal(event->globalPos())) : currentIndex();
    const domain::MailThread *thread = threadOf(index);
    // Ignoring the event on other rows lets it reach the parent.
    if (!thread) {
        event->ignore();
        return;
    }
    // A keyboard menu opens at the centre of the current row.
    const QPoint at = byMouse ? viewport()->mapFromGlobal(event->globalPos()) : visualRect(index).center();
    // On a selected row the menu acts on the whole selection; on another row, on that row alone.
    openContextMenu(selectionModel()->isSelected(index) ? selectedThreads() : QList<domain::MailThread>{*thread}, at);
    event->accept();
}

// Returns null for an empty list. A menu already open is closed first; the new one deletes itself
// on close.
QMenu *ThreadListView::openContextMenu(const QList<domain::MailThread> &threads, const QPoint &viewportPos) {
    if (threads.isEmpty())
        return nullptr;
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    m_menu = menu;
    menu->setObjectName(QStringLiteral("threadMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto &texts = *m_texts;
    // The helper captures the menu by reference, so it is only used while this function runs.
    const auto add = [&](const QString &name, const QString &text, Icon icon, const QKeySequence &keys,
                         std::function<void()> run) {
        QAction *action = menu->addAction(makeIcon(icon, QPalette::Text, tokens::iconMd), text);
        action->setObjectName(name);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, std::move(run));
    };
    const auto respond = [this](const domain::MailThread &thread, app::ThreadActions::Response response) {
        core::spawn(app::ThreadActions::respond(this, m_graph, thread, response), QStringLiteral("Inbox"),
                    QStringLiteral("Menu reply"));
    };
    // The targets are captured by value, so the actions still know them after this function
    // returns.
    const auto act = [this, threads](MailAction action) {
        core::spawn(app::ThreadActions::runMany(m_graph, threads, action), QStringLiteral("Inbox"),
                    QStringLiteral("Menu action"));
    };
    // Reply, reply all and forward are offered only for a single conversation.
    if (threads.size() == 1) {
        const domain::MailThread &thread = threads.first();
        using Response = app::ThreadActions::Response;
        add(QStringLiteral("reply"), texts.reply(), Icon::reply, {}, [=] { respond(thread, Response::reply); });
        add(QStringLiteral("replyAll"), texts.replyAll(), Icon::replyAll, {},
            [=] { respond(thread, Response::replyAll); });
        add(QStringLiteral("forward"), texts.forward(), Icon::forward, {}, [=] { respond(thread, Response::forward); });
        menu->addSeparator();
    }
    add(QStringLiteral("archive"), texts.actionArchive(), Icon::archive, QKeySequence(Qt::CTRL | Qt::Key_E),
        [=] { act(MailAction::archive); });
    add(QStringLiteral("delete"), texts.actionDelete(), Icon::trash, QKeySequence(Qt::Key_Delete),
        [=] { act(MailAction::delete_); });
    add(QStringLiteral("moveTo"), texts.moveTo(), Icon::folder, QKeySequence(Qt::Key_V),
        [this, threads] { moveToFolder(m_graph, this, threads); });
    menu->addSeparator();
    // If any target is unread, the item reads mark read; for example, with one read and one unread
    // conversation it offers mark read, and toggleRead runs on both.
    const bool unread = std::any_of(threads.cbegin(), threads.cend(), [](const auto &t) { return t.hasUnread(); });
    add(QStringLiteral("toggleRead"), unread ? texts.actionMarkRead() : texts.actionMarkUnread(),
        unread ? Icon::markRead : Icon::markUnread, {}, [=] { act(MailAction::toggleRead); });
    // Likewise, pin is offered if any target is unpinned, unpin only when all are pinned.
    const bool unpinned = std::any_of(threads.cbegin(), threads.cend(), [](const auto &t) { return !t.isPinned(); });
    add(QStringLiteral("togglePin"), unpinned ? texts.actionPin() : texts.actionUnpin(),
        unpinned ? Icon::pushPin : Icon::pushPinFilled, {}, [=] { act(MailAction::togglePin); });
    // popup does not block, so the menu is returned while still open.
    menu->popup(viewport()->mapToGlobal(viewportPos));
    return menu;
}

void ThreadListView::wheelEvent(QWheelEvent *event) {
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // Without pixel deltas the angle delta is used: one standard notch of 120 eighths of a degree
    // is 15 degrees, doubled to 30 pixels.
    const QPointF delta = pixels.isNull() ? QPointF(angle) / 8.0 * 2 : QPointF(pixels);
    // Horizontal touchpad scrolling moves the row under the pointer. Content follows the fingers: the row
    // moves against the scroll direction, as a dragged row would.
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        // The first horizontal event latches the row under the pointer; later events keep moving
        // that row until the quiet timer ends the swipe.
        const QString key = m_wheelKey.isEmpty() ? [&] {
            const auto *thread = threadAt(event->position().toPoint());
            return thread ? thread->key() : QString();
        }()
                                                 : m_wheelKey;
        if (!key.isEmpty() && !m_swipes->isSettling(key)) {
            m_wheelKey = key;
            m_toolbar->clear();
            // The offset adds up over events; an inverted device flips the sign.
            moveSwipe(key, swipeOffset(key) + (event->inverted() ? -delta.x() : delta.x()));
            m_wheelEnd.start();
        }
        event->accept();
        return;
    }
    // Scrolling up past the top pulls the list down.
    if (delta.y() > 0 && verticalScrollBar()->value() == verticalScrollBar()->minimum()) {
        pull(m_pulled + delta.y());
        m_pullEnd.start();
        event->accept();
        return;
    }
    QListView::wheelEvent(event);
}

void ThreadListView::leaveEvent(QEvent *event) {
    // Leaving the view clears the hover and hides the toolbar.
    setHovered(QString());
    QListView::leaveEvent(event);
}

bool ThreadListView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Leave) {
        // The toolbar is a child: entering it is no leave of the row.
        if (!m_toolbar->underMouse())
            setHovered(QString());
    }
    return QListView::viewportEvent(event);
}

// Returns whether a drag was running; the cursor position stands in as the end point.
bool ThreadListView::cancelDrag() {
    if (m_gesture != Gesture::drag)
        return false;
    endDrag(QCursor::pos(), false);
    return true;
}

void ThreadListView::keyPressEvent(QKeyEvent *event) {
    // Escape ends a drag, not dropped, and is consumed; with no drag it goes to the view.
    if (event->key() == Qt::Key_Escape && cancelDrag()) {
        event->accept();
        return;
    }
    // The menu key and Shift+F10 open the context menu at the centre of the current row, as a
    // keyboard request.
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        const QPoint at = visualRect(currentIndex()).center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        contextMenuEvent(&menuEvent);
        event->accept();
        return;
    }
    // Return or Enter on a conversation row opens it; on other rows it goes to the view.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QModelIndex current = currentIndex();
        if (const domain::MailThread *thread = threadOf(current)) {
            Q_EMIT openRequested(*thread);
            event->accept();
            return;
        }
    }
    // The flag lets currentChanged tell a keyboard move from a model or mouse change.
    m_keyboardMove = true;
    QListView::keyPressEvent(event);
    m_keyboardMove = false;
}

// Emits selectRequested only for a conversation row reached by a key press that is not a
// programmatic sync.
void ThreadListView::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QListView::currentChanged(current, previous);
    // Only the keyboard selects by moving; a row removed under the current one selects nothing.
    if (m_keyboardMove && !m_syncingCurrent) {
        if (const domain::MailThread *thread = threadOf(current))
            Q_EMIT selectRequested(*thread);
    }
}

// For example, with header(0), thread(1), gap(2), thread(3): moving down from 1 lands on 2 and
// passes on to 3. Moving up from 1 lands on 0, runs off the top, then searches back down from 0
// and returns 1. With no conversation row either way, the cursor stays at start.
QModelIndex ThreadListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex start = currentIndex();
    QModelIndex next = QListView::moveCursor(action, modifiers);
    if (!next.isValid())
        return next;
    // Headers, the gap and the spinner row are passed over in the direction of the move.
    const bool up = action == MoveUp || action == MovePageUp || action == MoveHome || action == MovePrevious ||
                    (start.isValid() && next.row() < start.row());
    int row = next.row();
    const int rows = model()->rowCount();
    const auto isThread = [this](int r) { return threadOf(model()->index(r, 0)) != nullptr; };
    while (row >= 0 && row < rows && !isThread(row))
        row += up ? -1 : 1;
    if (row < 0 || row >= rows) {
        row = next.row();
        while (row >= 0 && row < rows && !isThread(row))
            row += up ? 1 : -1;
    }
    if (row < 0 || row >= rows)
        return start;
    return model()->index(row, 0);
}

void ThreadListView::paintEvent(QPaintEvent *event) {
    // One timestamp per paint pass, so every row painted in that pass uses the same current time.
    m_now = QDateTime::currentDateTime();
    QListView::paintEvent(event);
}

// The toolbar and the pull indicator follow the new size, and a bigger view may bring the spinner
// row into sight.
void ThreadListView::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    placeToolbar();
    m_pullIndicator->move((viewport()->width() - m_pullIndicator->width()) / 2, tokens::spaceSm);
    checkLoadMore();
}

void ThreadListView::showEvent(QShowEvent *event) {
    QListView::showEvent(event);
    // Deferred so the check runs after the view is shown.
    QTimer::singleShot(0, this, [this] { checkLoadMore(); });
}

// Hiding ends a running drag as not dropped and stops the spinner and the retry timer.
void ThreadListView::hideEvent(QHideEvent *event) {
    if (m_gesture == Gesture::drag)
        endDrag(QCursor::pos(), false);
    m_spinner->stop();
    m_moreCheck.stop();
    QListView::hideEvent(event);
}

// Scrolling moves the hovered row, and may bring the spinner row into or out of view.
void ThreadListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    placeToolbar();
    checkLoadMore();
}

// The offset is clamped to the viewport width both ways: with width 400, 520 becomes 400 and -520
// becomes -400.
void ThreadListView::moveSwipe(const QString &key, qreal offset) {
    const qreal width = viewport()->width();
    m_swipes->move(key, std::clamp(offset, -width, width));
}

void ThreadListView::releaseSwipe(const QString &key, qreal offset) {
    moveSwipe(key, offset);
    finishSwipe(key);
}

// Without swipe state, or when the row is no longer a listed conversation, the state is dropped
// and nothing runs.
void ThreadListView::finishSwipe(const QString &key) {
    const int row = m_model->rowOf(key);
    const domain::MailThread *listed = row < 0 ? nullptr : threadOf(m_model->index(row));
    if (!m_swipes->contains(key) || !listed) {
        m_swipes->forget(key);
        return;
    }
    const qreal offset = m_swipes->offset(key);
    const qreal width = viewport()->width();
    const auto forget = [this, key] { m_swipes->forget(key); };
    // A swipe shorter than the swipeThreshold fraction of the viewport width slides back and runs
    // nothing.
    if (std::abs(offset) < width * sizes::swipeThreshold) {
        m_swipes->slide(key, 0, sizes::swipeSlideMs, forget);
        return;
    }
    // Copied, because the action may remove the row and its model data.
    const domain::MailThread thread = *listed;
    // A positive offset is a rightward swipe.
    const MailAction action = actionFor(offset > 0);
    // A settling row refuses new swipes, pointer or wheel, and clicks until its state is
    // forgotten.
    m_swipes->setSettling(key);
    if (action == MailAction::archive || action == MailAction::delete_) {
        // Out of sight, then the row closes, then the action runs (which removes it from the list).
        m_swipes->slide(key, offset > 0 ? width : -width, sizes::swipeSlideMs, [this, key, thread, action] {
            m_swipes->close(key, sizes::swipeCollapseMs, [this, key, thread, action] {
                // The action removes the row; should it stay (nothing was removed, or it was undone), it opens
                // again. A failed action removed nothing either.
                const auto reopen = [this, key] {
                    // forget reports whether state was held; only then is a relayout needed to
                    // give the row its height again.
                    if (m_swipes->forget(key))
                        scheduleDelayedItemsLayout();
                };
                core::spawnFor(this, app::ThreadActions::run(m_graph, thread, action), reopen, reopen,
                               QStringLiteral("Inbox"), QStringLiteral("Swipe action"));
            });
        });
        return;
    }
    // Other actions run while the row waits aside, then it springs back, whether they worked or not.
    const auto back = [this, key, forget] { m_swipes->slide(key, 0, sizes::swipeSlideMs, forget); };
    core::spawnFor(this, app::ThreadActions::run(m_graph, thread, action), back, back, QStringLiteral("Inbox"),
                   QStringLiteral("Swipe action"));
}

// Runs an action chosen on the hover toolbar for one conversation.
void ThreadListView::runAction(const domain::MailThread &thread, MailAction action) {
    core::spawn(app::ThreadActions::run(m_graph, thread, action), QStringLiteral("Inbox"),
                QStringLiteral("Row action"));
}

// Ignored while a refresh runs. Progress is the distance over pullThreshold, capped at 1, and the
// indicator moves down by a quarter of the distance up to the threshold: for a pull of half the
// threshold, progress is 0.5 and the shift an eighth of the threshold.
void ThreadListView::pull(qreal distance) {
    if (m_refreshing)
        return;
    m_pulled = std::max<qreal>(0, distance);
    m_pullIndicator->setProgress(std::min<qreal>(1.0, m_pulled / sizes::pullThreshold));
    m_pullIndicator->move((viewport()->width() - m_pullIndicator->width()) / 2,
                          tokens::spaceSm + int(std::min<qreal>(m_pulled, sizes::pullThreshold) / 4));
    m_pullIndicator->setVisible(m_pulled > 0);
    // Reaching the threshold starts the refresh once; later pulls return early because refreshing
    // is set.
    if (m_pulled >= sizes::pullThreshold) {
        setRefreshing(true);
        Q_EMIT refreshRequested();
    }
}

// While a refresh runs the indicator stays until setRefreshing(false).
void ThreadListView::endPull() {
    if (!m_refreshing) {
        m_pulled = 0;
        m_pullIndicator->hide();
    }
}

// With no spinner row, the animation and the retry timer both stop.
void ThreadListView::checkLoadMore() {
    if (!m_model->offersMore()) {
        m_spinner->stop();
        m_moreCheck.stop();
        return;
    }
    // The spinner row is always the last one when offered.
    const QRect more = visualRect(m_model->index(m_model->rowCount() - 1));
    if (!isVisible() || !more.isValid() || !viewport()->rect().intersects(more)) {
        // Nobody sees the spinner row: it neither turns nor wakes the process (scrolling, showing and
        // resizing check again).
        m_spinner->stop();
        return;
    }
    if (m_spinner->state() != QAbstractAnimation::Running)
        m_spinner->start();
    // While the spinner row stays in view, each check requests more and restarts the one-second
    // timer, so requests repeat about once a second.
    Q_EMIT loadMoreRequested();
    m_moreCheck.start();
}

// Runs before the rows are removed, so their ids can still be read. Each leaving row loses its
// swipe state, and the hover is cleared if it was on one of them.
void ThreadListView::rowsGone(int first, int last) {
    for (int i = first; i <= last; ++i) {
        const QString id = m_model->row(i).id;
        m_swipes->forget(id);
        if (id == m_hovered) {
            m_hovered.clear();
            m_toolbar->clear();
        }
    }
}

}  // namespace qm::ui::inbox
