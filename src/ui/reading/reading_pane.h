#pragma once

#include "app/inbox/conversation_cells.h"
#include "core/graph/graph.h"
#include "core/graph/subscription.h"
#include "domain/models/mail_action.h"
#include "domain/models/mail_thread.h"

#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qm::ui::reading {
class ConversationEntry;
class MessageView;
}  // namespace qm::ui::reading

namespace qm::ui {

// The selected conversation: its subject with the thread's toolbar and one entry per message, oldest first, in a
// centred scrolling column; a placeholder when nothing is selected. `close` (given in the narrow layout) leaves
// the page after the thread was archived or deleted.
class ReadingPane : public QWidget {
    Q_OBJECT
public:
    ReadingPane(graph::Graph &graph, std::function<void()> close, QWidget *parent = nullptr);
    ~ReadingPane() override;

    QList<reading::ConversationEntry *> entries() const;
    reading::ConversationEntry *entry(const QString &summaryKey) const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QToolButton *toolbarButton(domain::MailAction action) const;
    QToolButton *moveButton() const { return m_move; }
    // Shown while several conversations are selected: their number and a toolbar that acts on all of them.
    QWidget *selectionPage() const { return m_multi; }
    QToolButton *selectionButton(domain::MailAction action) const;
    // The newest open message: what reply, forward and print act on. Null while nothing is open.
    reading::MessageView *currentMessage() const;
    // Gives the focus to the newest open message, else to the conversation's toolbar.
    void focusContent();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showThread(const std::optional<domain::MailThread> &thread);
    void buildThreadPage();
    void placeEntries(bool sameThread);
    void watchOwnReplies();
    void showSubject();
    void updateToolbar();
    void retranslate();
    void run(domain::MailAction action);
    void runOnSelection(domain::MailAction action);
    void showSelection(const QList<domain::MailThread> &threads);
    void showPage();
    void buildSelectionPage();
    void updateSelectionPage();

    graph::Graph &m_graph;
    std::function<void()> m_close;
    std::optional<domain::MailThread> m_thread;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_placeholder = nullptr;
    QLabel *m_placeholderText = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_subject = nullptr;
    std::array<QToolButton *, 4> m_tools{};  // archive, delete, toggle read, toggle pin
    QToolButton *m_move = nullptr;
    QList<domain::MailThread> m_selected;
    QWidget *m_multi = nullptr;
    QLabel *m_multiText = nullptr;
    std::array<QToolButton *, 4> m_multiTools{};
    QToolButton *m_multiMove = nullptr;
    graph::Subscription m_selectionSet;
    QVBoxLayout *m_entries = nullptr;
    bool m_running = false;
    graph::Subscription m_selection;
    app::ConversationQuery m_repliesQuery;
    QList<domain::MailSummary> m_replies;
    graph::Subscription m_ownReplies;
};

}  // namespace qm::ui
