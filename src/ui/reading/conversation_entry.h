#pragma once

#include "app/inbox/inbox_cells.h"
#include "core/graph/graph.h"
#include "core/graph/subscription.h"
#include "domain/models/mail_summary.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm::ui {
class SenderAvatarWidget;
}

namespace qm::ui::reading {

class ElidedLabel;
class MessageView;

// One message of the conversation: a card with sender and date while collapsed; while open it loads the
// message (which marks it read) and shows a progress indicator, the error with "Try again", or the message view.
// Collapsing drops the message view and its web page.
class ConversationEntry : public QFrame {
    Q_OBJECT
public:
    ConversationEntry(graph::Graph &graph, domain::MailSummary summary, bool open, QWidget *parent = nullptr);

    QString key() const { return m_summary.key(); }
    const domain::MailSummary &summary() const { return m_summary; }
    // Sent from the entry's own account.
    bool isOwn() const;
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // The newest form of the summary (read state, flags) after the list changed.
    void setSummary(domain::MailSummary summary);
    MessageView *messageView() const { return m_view; }
    void retranslate();

Q_SIGNALS:
    // The message view appeared (its detail arrived).
    void opened();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void clear();
    void dropContent();
    void showCollapsed();
    void showDetail(const graph::AsyncValue<app::OpenedMessage> &value);

    graph::Graph &m_graph;
    domain::MailSummary m_summary;
    // The summary the open entry loads; kept while open, so that the list marking it read does not load again.
    domain::MailSummary m_loading;
    bool m_open = false;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    ElidedLabel *m_sender = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    MessageView *m_view = nullptr;
    graph::Subscription m_detail;
};

}  // namespace qm::ui::reading
