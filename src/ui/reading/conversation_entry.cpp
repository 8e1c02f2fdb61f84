/*
 * Shows one message of a conversation as a card, either collapsed (avatar, sender in bold when
 * unread, short date) or open. Opening subscribes to the opened-message provider, and each value
 * it delivers rebuilds the card's content: a busy bar while loading, an error with a retry, or a
 * MessageView. The layout holds one content widget at a time. dropContent deletes it and nulls
 * every pointer into it, so retranslate and the event handlers touch only widgets that exist.
 * Keyboard and mouse open a collapsed card; the view's collapse request closes it again.
 */
#include "ui/reading/conversation_entry.h"

#include "app/inbox/inbox_cells.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "core/theme/reading_tokens.h"
#include "l10n/mail_date_format.h"
#include "l10n/text_direction.h"
#include "ui/reading/message_view.h"
#include "ui/reading/plain_body_view.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/alignment.h"
#include "ui/widgets/sender_avatar_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::ui::reading {

namespace tokens = core::theme::reading;

ConversationEntry::ConversationEntry(graph::Graph &graph, domain::MailSummary summary, bool open, QWidget *parent)
    : QFrame(parent), m_graph(graph), m_summary(std::move(summary)) {
    setObjectName(QStringLiteral("conversationEntry"));
    makeCard(this);
    m_layout = new QVBoxLayout(this);
    // Equal padding on all four sides.
    m_layout->setContentsMargins(tokens::cardPadding, tokens::cardPadding, tokens::cardPadding, tokens::cardPadding);
    if (open) {
        setOpen(true);
    } else {
        showCollapsed();
    }
}

void ConversationEntry::clear() {
    // Releases the handle returned by graph.listen before the widgets go.
    m_detail.reset();
    dropContent();
}

void ConversationEntry::dropContent() {
    if (m_content) {
        m_layout->removeWidget(m_content);
        // At once, not later: a web page must not outlive its collapse.
        delete m_content;
    }
    // The pointers are cleared even when there was no content; the child widgets they named were
    // deleted with m_content.
    m_content = nullptr;
    m_sender = nullptr;
    m_date = nullptr;
    m_error = nullptr;
    m_retry = nullptr;
    m_view = nullptr;
}

void ConversationEntry::setOpen(bool open) {
    // Returns early only when the state is unchanged and content exists. An open card whose
    // content was dropped subscribes again.
    if (open == m_open && m_content) {
        return;
    }
    m_open = open;
    clear();
    if (!open) {
        showCollapsed();
        return;
    }
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    // m_loading keeps the summary from the moment of opening, so the provider and the retry use it
    // even if setSummary changes m_summary later.
    m_loading = m_summary;
    m_detail = m_graph.listen(
        app::openedMessageProvider(m_loading),
        [this](std::optional<graph::AsyncValue<app::OpenedMessage>>, graph::AsyncValue<app::OpenedMessage> next) {
            showDetail(next);
        },
        true);
}

void ConversationEntry::setSummary(domain::MailSummary summary) {
    const bool wasUnread = !m_summary.isSeen;
    m_summary = std::move(summary);
    // Only a collapsed card's sender is restyled, and only when the read state flips: going from
    // unread to seen removes the bold.
    if (!m_open && m_sender && wasUnread != !m_summary.isSeen) {
        QFont font = m_sender->font();
        font.setBold(!m_summary.isSeen);
        m_sender->setFont(font);
    }
}

void ConversationEntry::showCollapsed() {
    setCursor(Qt::PointingHandCursor);
    // A collapsed card is a keyboard stop of its own: Enter or Space opens it.
    setFocusPolicy(Qt::StrongFocus);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("collapsedCard"));
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(tokens::innerSpacing);
    row->addWidget(new SenderAvatarWidget(m_summary.from, tokens::collapsedAvatar, m_content));
    m_sender = new ElidedLabel(1, m_content);
    m_sender->setObjectName(QStringLiteral("collapsedSender"));
    QFont font = m_sender->font();
    font.setPixelSize(tokens::senderFontPx);
    font.setBold(!m_summary.isSeen);
    m_sender->setFont(font);
    // The sender sits on the interface's leading edge: the left in left-to-right layouts, the
    // right in right-to-left ones.
    m_sender->setAlignment(Qt::AlignVCenter | leadingEdge(QApplication::layoutDirection()));
    m_sender->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(m_sender, 1);
    m_date = new QLabel(m_content);
    m_date->setObjectName(QStringLiteral("shortDate"));
    row->addWidget(m_date);
    m_layout->addWidget(m_content);
    retranslate();
}

bool ConversationEntry::isOwn() const {
    return !m_summary.from.email.isEmpty() &&
           m_summary.from.email.compare(m_summary.accountEmail, Qt::CaseInsensitive) == 0;
}

void ConversationEntry::showDetail(const graph::AsyncValue<app::OpenedMessage> &value) {
    // Once a view is shown, later values with data are ignored so the view is not rebuilt; a
    // loading or error value still replaces it.
    if (value.hasData() && m_view) {
        return;
    }
    dropContent();
    if (value.hasData()) {
        // The partial-read notice appears each time a view is built for such a message.
        if (value.valueOrNull()->detail.readPartly) {
            app::Notice notice;
            notice.text = app::uiTexts(m_graph).openedPartly();
            app::showNotice(notice);
        }
        m_view = new MessageView(m_graph, *value.valueOrNull(), this);
        m_content = m_view;
        // Queued: the view that asks is destroyed by the answer.
        connect(
            m_view, &MessageView::collapseRequested, this, [this] { setOpen(false); }, Qt::QueuedConnection);
        m_layout->addWidget(m_content);
        // Emitted after the view is in place, so the focus handler set up in keyPressEvent finds
        // m_view.
        Q_EMIT opened();
        return;
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(tokens::innerSpacing);
    if (value.hasError()) {
        m_content->setObjectName(QStringLiteral("loadError"));
        m_error = new QLabel(m_content);
        m_error->setAlignment(Qt::AlignCenter);
        m_error->setWordWrap(true);
        m_retry = new QPushButton(m_content);
        m_retry->setObjectName(QStringLiteral("retryButton"));
        connect(
            m_retry, &QPushButton::clicked, this,
            [this] {
                // Invalidates both the detail and the opened-message providers for the summary
                // being loaded. The connection is queued because the answer rebuilds the content
                // and deletes this button.
                m_graph.invalidate(app::messageDetailProvider(m_loading));
                m_graph.invalidate(app::openedMessageProvider(m_loading));
            },
            Qt::QueuedConnection);
        column->addWidget(m_error);
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    } else {
        m_content->setObjectName(QStringLiteral("loading"));
        auto *progress = new QProgressBar(m_content);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        // Four spinner sizes wide and one small spacing high.
        progress->setFixedSize(tokens::spinnerSize * 4, tokens::smallSpacing);
        column->addWidget(progress, 0, Qt::AlignCenter);
    }
    m_layout->addWidget(m_content);
    retranslate();
}

void ConversationEntry::retranslate() {
    const auto &texts = app::uiTexts(m_graph);
    if (m_date) {
        // The date is formatted in the current interface language.
        m_date->setText(l10n::MailDateFormat::shortDate(m_summary.date, m_graph.read(app::uiLanguageProvider)));
    }
    if (m_sender) {
        // The user's own messages (replies found in Sent among them) say so instead of repeating the address.
        // A name reads in its own direction and sits on the interface's leading side.
        const QString label = isOwn() ? texts.you() : m_summary.from.label();
        m_sender->setLayoutDirection(l10n::textDirection(label, QApplication::layoutDirection()));
        m_sender->setFullText(label);
    }
    if (m_error) {
        m_error->setText(texts.openFailed());
        m_retry->setText(texts.tryAgain());
    }
    if (m_view) {
        // An open view refreshes its own texts.
        m_view->retranslate();
    }
}

void ConversationEntry::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    // Only a collapsed card reacts; an open card passes every key to QFrame.
    if (!m_open && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        const bool hadFocus = hasFocus();
        setOpen(true);
        // The opened message takes the focus over, so the next Tab goes on from here.
        if (hadFocus) {
            // A single-shot connection, so the focus moves once for this opening and never on
            // later ones.
            connect(
                this, &ConversationEntry::opened, this,
                [this] {
                    if (m_view)
                        m_view->setFocus(Qt::OtherFocusReason);
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    QFrame::keyPressEvent(event);
}

void ConversationEntry::mousePressEvent(QMouseEvent *event) {
    // Right and middle clicks, and any click on an open card, go to QFrame.
    if (!m_open && event->button() == Qt::LeftButton) {
        // After the event: opening replaces the card the click may have started on.
        QMetaObject::invokeMethod(
            this, [this] { setOpen(true); }, Qt::QueuedConnection);
        return;
    }
    QFrame::mousePressEvent(event);
}

}  // namespace qm::ui::reading
