/*
 * Shows one of three pages in a stack: a placeholder, a single conversation, or a page for several
 * selected conversations. Two graph listeners decide which page is shown, one for the selected
 * thread and one for the set of selected threads. A single thread is laid out in a centred,
 * vertically scrolling column: a header holding the subject and action buttons, then one
 * ConversationEntry per message, oldest at the top. The messages are merged with the user's own
 * replies taken from a sent-replies provider. Actions run asynchronously through ThreadActions,
 * and the shared m_running flag disables both toolbars until an action finishes or fails.
 */
#include "ui/reading/reading_pane.h"

#include "app/inbox/action_visual.h"
#include "app/inbox/conversation_cells.h"
#include "app/inbox/inbox_cells.h"
#include "app/inbox/thread_actions.h"
#include "app/shell/ui_language.h"
#include "core/async/spawn.h"
#include "core/theme/component_styles.h"
#include "core/theme/reading_tokens.h"
#include "ui/inbox/move_dialog.h"
#include "ui/inbox/shortcut_table.h"
#include "ui/reading/conversation_entry.h"
#include "ui/reading/message_view.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/content_text.h"
#include "ui/widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm::ui {

namespace tokens = core::theme::reading;
constexpr auto &toolbar = core::theme::styles::readingToolbar;
using reading::ConversationEntry;

namespace {

// This order is the order of the buttons on both pages; m_tools and m_multiTools are indexed by
// it, and focusContent falls back to index 0, the archive button.
constexpr std::array<domain::MailAction, 4> kToolbar{domain::MailAction::archive, domain::MailAction::delete_,
                                                     domain::MailAction::toggleRead, domain::MailAction::togglePin};

// Returns -1 for an action that is not on the toolbar, and both button lookups turn that into
// nullptr.
int toolIndex(domain::MailAction action) {
    for (std::size_t i = 0; i < kToolbar.size(); ++i) {
        if (kToolbar[i] == action) {
            return int(i);
        }
    }
    return -1;
}

// Opened at first: the newest message and every unread one.
bool opensInitially(const domain::MailThread &thread, const domain::MailSummary &message) {
    return message.key() == thread.latest().key() || !message.isSeen;
}

// The column keeps at most its maximum width and stays centred in a wider pane.
class CentredColumn : public QWidget {
public:
    // The column gets stretch 100 against 1 on each side, so it takes nearly all the width up to
    // columnMaxWidth, and the two side stretches split whatever is left, which keeps it centred.
    explicit CentredColumn(QWidget *column, QWidget *parent) : QWidget(parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        column->setMaximumWidth(tokens::columnMaxWidth);
        column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(column, 100);
        row->addStretch(1);
    }
};

}  // namespace

// close may be empty; run calls it only after an archive or delete succeeds. Pages are picked by
// widget, not by index, so the order in which they are added to the stack does not matter.
ReadingPane::ReadingPane(graph::Graph &graph, std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_graph(graph), m_close(std::move(close)) {
    setObjectName(QStringLiteral("readingPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_placeholder = new QWidget(m_stack);
    m_placeholder->setObjectName(QStringLiteral("readingPlaceholder"));
    auto *empty = new QVBoxLayout(m_placeholder);
    empty->addStretch(1);
    auto *icon = new IconLabel(makeIcon(Icon::markRead, QPalette::PlaceholderText, tokens::placeholderIcon),
                               tokens::placeholderIcon, m_placeholder);
    icon->setObjectName(QStringLiteral("placeholderIcon"));
    empty->addWidget(icon, 0, Qt::AlignCenter);
    m_placeholderText = new QLabel(m_placeholder);
    m_placeholderText->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_placeholderText);
    empty->addStretch(1);
    m_stack->addWidget(m_placeholder);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("readingScroll"));
    setAccessibleRole(m_scroll, QAccessible::Pane);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Only vertical scrolling is allowed: because the widget is resizable, the column is sized to
    // the viewport's width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stack->addWidget(m_scroll);
    buildThreadPage();
    buildSelectionPage();

    // retranslate runs once every page exists, since it writes into their labels and buttons.
    retranslate();
    // The returned handle holds the subscription; the callback gets the previous and the next
    // value and uses only the next.
    m_selection = m_graph.listen(
        app::selectedThreadProvider,
        [this](std::optional<std::optional<domain::MailThread>>, std::optional<domain::MailThread> next) {
            showThread(next);
        },
        true);
    m_selectionSet = m_graph.listen(
        app::selectedThreadsProvider,
        [this](std::optional<QList<domain::MailThread>>, QList<domain::MailThread> next) { showSelection(next); },
        true);
}

// The reply, selection and selection-set listeners are ended explicitly, before the pane's
// children are torn down.
ReadingPane::~ReadingPane() {
    m_ownReplies.reset();
    m_selection.reset();
    m_selectionSet.reset();
}

namespace {

// Every toolbar button on both pages is a fixed square whose size and icon size come from the
// readingToolbar style.
QToolButton *makeTool(QWidget *parent) {
    auto *tool = new QToolButton(parent);
    tool->setAutoRaise(true);
    tool->setIconSize(QSize(toolbar.icon, toolbar.icon));
    tool->setFixedSize(toolbar.button, toolbar.button);
    tool->setCursor(Qt::PointingHandCursor);
    return tool;
}

void showMoveTool(QToolButton *tool, const l10n::AppLocalizations &texts, bool enabled) {
    tool->setIcon(makeIcon(Icon::folder, QPalette::ButtonText, toolbar.icon));
    tool->setToolTip(texts.moveTo());
    tool->setAccessibleName(texts.moveTo());
    tool->setEnabled(enabled);
}

// The conversation whose state the two-state buttons show for a selection: they act as one switch (any unread
// marks all read, any unpinned pins all).
const domain::MailThread &representative(const QList<domain::MailThread> &threads, domain::MailAction action) {
    for (const auto &thread : threads) {
        if ((action == domain::MailAction::toggleRead && thread.hasUnread()) ||
            (action == domain::MailAction::togglePin && !thread.isPinned()))
            return thread;
    }
    // Reached when no thread matches (all read, all pinned) or for archive and delete: the first
    // thread stands for all of them. The list must not be empty, and updateSelectionPage calls
    // this only with two or more threads.
    return threads.first();
}

}  // namespace

// Built once. updateSelectionPage fills in the texts and icons, and the buttons read m_selected
// when clicked, not when they are built.
void ReadingPane::buildSelectionPage() {
    m_multi = new QWidget(m_stack);
    m_multi->setObjectName(QStringLiteral("selectionPage"));
    auto *column = new QVBoxLayout(m_multi);
    column->addStretch(1);
    m_multiText = new QLabel(m_multi);
    m_multiText->setObjectName(QStringLiteral("selectionCount"));
    m_multiText->setAlignment(Qt::AlignCenter);
    QFont heading = m_multiText->font();
    heading.setPixelSize(tokens::subjectFontPx);
    heading.setWeight(QFont::Weight(tokens::subjectFontWeight));
    m_multiText->setFont(heading);
    column->addWidget(m_multiText);
    auto *row = new QHBoxLayout();
    row->setSpacing(tokens::innerSpacing);
    row->addStretch(1);
    for (std::size_t i = 0; i < kToolbar.size(); ++i) {
        auto *tool = makeTool(m_multi);
        const domain::MailAction action = kToolbar[i];
        connect(tool, &QToolButton::clicked, this, [this, action] { runOnSelection(action); });
        row->addWidget(tool);
        m_multiTools[i] = tool;
    }
    m_multiMove = makeTool(m_multi);
    m_multiMove->setObjectName(QStringLiteral("selectionMove"));
    // Moves the whole current selection; showMoveTool disables this button while an action is
    // running.
    connect(m_multiMove, &QToolButton::clicked, this, [this] { inbox::moveToFolder(m_graph, this, m_selected); });
    row->addWidget(m_multiMove);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    m_stack->addWidget(m_multi);
}

QToolButton *ReadingPane::selectionButton(domain::MailAction action) const {
    const int i = toolIndex(action);
    return i < 0 ? nullptr : m_multiTools[std::size_t(i)];
}

void ReadingPane::showSelection(const QList<domain::MailThread> &threads) {
    m_selected = threads;
    updateSelectionPage();
    showPage();
}

// Two or more selected threads take precedence over a single thread. With zero or one selected,
// the thread page shows when m_thread is set and the placeholder otherwise; for example, 3
// selected threads show the selection page even while m_thread still holds one.
void ReadingPane::showPage() {
    if (m_selected.size() > 1)
        m_stack->setCurrentWidget(m_multi);
    else
        m_stack->setCurrentWidget(m_thread ? static_cast<QWidget *>(m_scroll) : m_placeholder);
}

void ReadingPane::updateSelectionPage() {
    // With fewer than two threads the page is hidden, so its labels are left as they are until
    // showSelection brings it back.
    if (m_selected.size() < 2)
        return;
    const auto &texts = app::uiTexts(m_graph);
    m_multiText->setText(texts.conversationsSelected(int(m_selected.size())));
    for (std::size_t i = 0; i < kToolbar.size(); ++i) {
        // Icons and labels follow the representative thread: if one of 3 threads is unread, the
        // read toggle shows its mark-read form.
        const auto visual = app::ActionVisual::of(kToolbar[i], representative(m_selected, kToolbar[i]), texts);
        m_multiTools[i]->setIcon(makeIcon(iconOf(visual.icon), QPalette::ButtonText, toolbar.icon));
        m_multiTools[i]->setToolTip(visual.label);
        m_multiTools[i]->setAccessibleName(visual.label);
        m_multiTools[i]->setEnabled(!m_running);
    }
    showMoveTool(m_multiMove, texts, !m_running);
}

void ReadingPane::runOnSelection(domain::MailAction action) {
    // Ignored while any action is running; the single m_running flag covers both the thread page
    // and the selection page.
    if (m_selected.size() < 2 || m_running)
        return;
    m_running = true;
    updateSelectionPage();
    // The same finish runs on success and on failure, so the buttons always come back. It also
    // refreshes the thread toolbar, because that page shares m_running.
    const auto finish = [this] {
        m_running = false;
        updateSelectionPage();
        updateToolbar();
    };
    core::spawnFor(this, app::ThreadActions::runMany(m_graph, m_selected, action), finish, finish,
                   QStringLiteral("ReadingPane"), QStringLiteral("Selection action"));
}

// The column is created without a parent and given to CentredColumn, which the scroll area takes
// over. Entries go into m_entries, between the header and a trailing stretch that keeps them at
// the top.
void ReadingPane::buildThreadPage() {
    auto *column = new QWidget();
    column->setObjectName(QStringLiteral("readingColumn"));
    auto *content = new QVBoxLayout(column);
    content->setContentsMargins(tokens::columnMargin, tokens::columnMargin, tokens::columnMargin, tokens::columnMargin);
    content->setSpacing(tokens::sectionSpacing);

    auto *header = new QHBoxLayout();
    header->setSpacing(tokens::innerSpacing);
    m_subject = new QLabel(column);
    m_subject->setObjectName(QStringLiteral("threadSubject"));
    m_subject->setWordWrap(true);
    m_subject->setTextFormat(Qt::PlainText);
    m_subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont heading = m_subject->font();
    heading.setPixelSize(tokens::subjectFontPx);
    heading.setWeight(QFont::Weight(tokens::subjectFontWeight));
    m_subject->setFont(heading);
    header->addWidget(m_subject, 1);
    for (std::size_t i = 0; i < kToolbar.size(); ++i) {
        auto *tool = makeTool(column);
        const domain::MailAction action = kToolbar[i];
        connect(tool, &QToolButton::clicked, this, [this, action] { run(action); });
        header->addWidget(tool, 0, Qt::AlignTop);
        m_tools[i] = tool;
    }
    m_move = makeTool(column);
    m_move->setObjectName(QStringLiteral("moveButton"));
    connect(m_move, &QToolButton::clicked, this, [this] {
        // Checked again at click time, since the thread may be gone or an action may have started
        // since the button was last refreshed.
        if (m_thread && !m_running)
            inbox::moveToFolder(m_graph, this, {*m_thread});
    });
    header->addWidget(m_move, 0, Qt::AlignTop);
    content->addLayout(header);

    m_entries = new QVBoxLayout();
    m_entries->setSpacing(tokens::sectionSpacing);
    content->addLayout(m_entries);
    content->addStretch(1);
    m_scroll->setWidget(new CentredColumn(column, nullptr));
}

// Layout items that hold no widget yield null and are skipped. The list follows layout order, so
// the oldest message is at index 0.
QList<ConversationEntry *> ReadingPane::entries() const {
    QList<ConversationEntry *> out;
    for (int i = 0; i < m_entries->count(); ++i) {
        if (auto *e = qobject_cast<ConversationEntry *>(m_entries->itemAt(i)->widget())) {
            out.append(e);
        }
    }
    return out;
}

ConversationEntry *ReadingPane::entry(const QString &summaryKey) const {
    for (ConversationEntry *e : entries()) {
        if (e->key() == summaryKey) {
            return e;
        }
    }
    return nullptr;
}

// Walks from the bottom, so the newest entry that has a MessageView wins; returns null whenever
// the thread page is not showing.
reading::MessageView *ReadingPane::currentMessage() const {
    if (m_stack->currentWidget() != m_scroll) {
        return nullptr;
    }
    const QList<ConversationEntry *> all = entries();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if ((*it)->messageView()) {
            return (*it)->messageView();
        }
    }
    return nullptr;
}

void ReadingPane::focusContent() {
    if (m_stack->currentWidget() != m_scroll) {
        return;
    }
    if (reading::MessageView *message = currentMessage()) {
        message->setFocus(Qt::OtherFocusReason);
    } else {
        // With no message view to focus, focus goes to the archive button.
        m_tools[0]->setFocus(Qt::OtherFocusReason);
    }
}

QToolButton *ReadingPane::toolbarButton(domain::MailAction action) const {
    const int i = toolIndex(action);
    return i < 0 ? nullptr : m_tools[std::size_t(i)];
}

// sameThread is decided before m_thread is overwritten. With no thread, every entry and reply is
// dropped and the reply listener ended, so the next thread starts empty.
void ReadingPane::showThread(const std::optional<domain::MailThread> &thread) {
    const bool sameThread = thread && m_thread && thread->key() == m_thread->key();
    m_thread = thread;
    if (!thread) {
        m_ownReplies.reset();
        m_replies.clear();
        for (ConversationEntry *e : entries()) {
            delete e;
        }
        showPage();
        return;
    }
    showPage();
    // A different thread forgets the previous replies, so none of the old conversation's sent
    // messages are merged into the new one.
    if (!sameThread) {
        m_replies.clear();
    }
    placeEntries(sameThread);
    showSubject();
    updateToolbar();
    watchOwnReplies();
}

void ReadingPane::watchOwnReplies() {
    // The query is built from the latest message's account and the thread's conversation ids.
    app::ConversationQuery query{m_thread->latest().accountEmail, domain::ConversationIds(*m_thread)};
    // Same query and a live listener: keep it, so a change to the same thread, such as a message
    // marked read, does not restart the sent-replies lookup.
    if (m_ownReplies.active() && query == m_repliesQuery) {
        return;
    }
    m_repliesQuery = std::move(query);
    // The replies found so far stay on screen until the new answer, so a message arriving does not flicker them.
    m_ownReplies = m_graph.listen(
        app::sentRepliesProvider(m_repliesQuery),
        [this](std::optional<graph::AsyncValue<QList<domain::MailSummary>>>,
               graph::AsyncValue<QList<domain::MailSummary>> next) {
            // States without data keep the replies already shown, and an answer that arrives after
            // the thread was cleared is ignored.
            if (next.hasData() && m_thread) {
                m_replies = *next.valueOrNull();
                // Passing true keeps open entries open and holds the scroll position while replies
                // are added.
                placeEntries(true);
            }
        },
        true);
}

void ReadingPane::placeEntries(bool sameThread) {
    // The conversation as shown: the list's messages and the user's own replies kept in Sent, newest first.
    QList<domain::MailSummary> merged(m_thread->messages().begin(), m_thread->messages().end());
    QSet<QString> listed;
    for (const domain::MailSummary &message : merged) {
        listed.insert(message.key());
    }
    for (const domain::MailSummary &reply : std::as_const(m_replies)) {
        if (!listed.contains(reply.key())) {
            merged.append(reply);
        }
    }
    const domain::MailThread shown(merged);
    const domain::ThreadMessages &newestFirst = shown.messages();

    // Entries are kept by summary key, so an open message stays open while the list changes around it; another
    // thread starts afresh.
    const QList<ConversationEntry *> current = entries();
    // current runs oldest first and newestFirst the other way, so entry i pairs with
    // newestFirst[size - 1 - i]. For example, newestFirst [C, B, A] must match entries [A, B, C].
    bool sameOrder = sameThread && current.size() == newestFirst.size();
    for (qsizetype i = 0; sameOrder && i < current.size(); ++i) {
        sameOrder = current[i]->key() == newestFirst[newestFirst.size() - 1 - i].key();
    }
    if (sameOrder) {
        // Only the summaries changed (read, pinned): nothing moves, so the reader's place stays put.
        for (qsizetype i = 0; i < current.size(); ++i) {
            current[i]->setSummary(newestFirst[newestFirst.size() - 1 - i]);
        }
    } else {
        // The scroll value is read before any widget is removed, because the relayout would change
        // it.
        const int scrolled = m_scroll->verticalScrollBar()->value();
        QHash<QString, ConversationEntry *> kept;
        for (ConversationEntry *e : current) {
            m_entries->removeWidget(e);
            if (sameThread) {
                kept.insert(e->key(), e);
            } else {
                delete e;
            }
        }
        // Walking newestFirst in reverse adds the oldest message first, so it ends up at the top.
        for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
            ConversationEntry *e = kept.take(it->key());
            if (e) {
                e->setSummary(*it);
            } else {
                // A new entry starts open if it is the thread's newest message or is unread.
                e = new ConversationEntry(m_graph, *it, opensInitially(*m_thread, *it), m_scroll->widget());
            }
            m_entries->addWidget(e);
        }
        // Entries whose message has left the conversation are deleted here.
        qDeleteAll(kept);
        // The layout is activated now so the scroll range already covers the new entries when the
        // old value is restored; a different thread starts at the top.
        m_scroll->widget()->layout()->activate();
        m_scroll->verticalScrollBar()->setValue(sameThread ? scrolled : 0);
    }
}

void ReadingPane::showSubject() {
    if (!m_thread) {
        return;
    }
    const QString &subject = m_thread->latest().subject;
    // A blank or whitespace-only subject shows the localised no-subject text instead.
    setContentText(m_subject, subject.trimmed().isEmpty() ? app::uiTexts(m_graph).noSubject() : subject);
}

void ReadingPane::updateToolbar() {
    if (!m_thread) {
        return;
    }
    const auto &texts = app::uiTexts(m_graph);
    for (std::size_t i = 0; i < kToolbar.size(); ++i) {
        const auto visual = app::ActionVisual::of(kToolbar[i], *m_thread, texts);
        m_tools[i]->setIcon(makeIcon(iconOf(visual.icon), QPalette::ButtonText, toolbar.icon));
        // The tooltip adds the keyboard shortcut to the label, while the accessible name stays the
        // plain label.
        m_tools[i]->setToolTip(inbox::withKeys(visual.label, inbox::shortcutActionOf(kToolbar[i])));
        m_tools[i]->setAccessibleName(visual.label);
        m_tools[i]->setEnabled(!m_running);
    }
    showMoveTool(m_move, texts, !m_running);
}

void ReadingPane::run(domain::MailAction action) {
    if (!m_thread || m_running) {
        return;
    }
    m_running = true;
    updateToolbar();
    // The narrow layout leaves a thread that is gone from the list.
    const bool leaves = action == domain::MailAction::archive || action == domain::MailAction::delete_;
    const auto finish = [this] {
        m_running = false;
        updateToolbar();
    };
    core::spawnFor(
        this, app::ThreadActions::run(m_graph, *m_thread, action),
        [this, finish, leaves] {
            finish();
            // close is called only after success and only if one was given; finish has already
            // cleared m_running.
            if (leaves && m_close) {
                m_close();
            }
        },
        finish, QStringLiteral("ReadingPane"), QStringLiteral("Thread action"));
}

void ReadingPane::retranslate() {
    m_placeholderText->setText(app::uiTexts(m_graph).selectEmail());
    m_scroll->setAccessibleName(app::uiTexts(m_graph).conversationPane());
    showSubject();
    updateToolbar();
    updateSelectionPage();
    for (ConversationEntry *e : entries()) {
        e->retranslate();
    }
}

// A language change refreshes every text on all pages and entries before the base class handles
// the event.
void ReadingPane::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

}  // namespace qm::ui
