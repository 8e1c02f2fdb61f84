#include "ui/reading/reading_pane.h"

#include "app/inbox/action_visual.h"
#include "app/inbox/inbox_cells.h"
#include "app/inbox/thread_actions.h"
#include "app/shell/ui_language.h"
#include "core/async/spawn.h"
#include "core/theme/component_styles.h"
#include "core/theme/reading_tokens.h"
#include "ui/reading/conversation_entry.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/content_text.h"
#include "ui/widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm::ui {

namespace tokens = core::theme::reading;
constexpr auto &toolbar = core::theme::styles::readingToolbar;
using reading::ConversationEntry;

namespace {

constexpr std::array<domain::MailAction, 4> kToolbar{domain::MailAction::archive, domain::MailAction::delete_,
                                                     domain::MailAction::toggleRead, domain::MailAction::togglePin};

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
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stack->addWidget(m_scroll);
    buildThreadPage();

    retranslate();
    m_selection = m_graph.listen(
        app::selectedThreadProvider,
        [this](std::optional<std::optional<domain::MailThread>>, std::optional<domain::MailThread> next) {
            showThread(next);
        },
        true);
}

ReadingPane::~ReadingPane() {
    m_selection.reset();
}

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
        auto *tool = new QToolButton(column);
        tool->setAutoRaise(true);
        tool->setIconSize(QSize(toolbar.icon, toolbar.icon));
        tool->setFixedSize(toolbar.button, toolbar.button);
        tool->setCursor(Qt::PointingHandCursor);
        const domain::MailAction action = kToolbar[i];
        connect(tool, &QToolButton::clicked, this, [this, action] { run(action); });
        header->addWidget(tool, 0, Qt::AlignTop);
        m_tools[i] = tool;
    }
    content->addLayout(header);

    m_entries = new QVBoxLayout();
    m_entries->setSpacing(tokens::sectionSpacing);
    content->addLayout(m_entries);
    content->addStretch(1);
    m_scroll->setWidget(new CentredColumn(column, nullptr));
}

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

QToolButton *ReadingPane::toolbarButton(domain::MailAction action) const {
    const int i = toolIndex(action);
    return i < 0 ? nullptr : m_tools[std::size_t(i)];
}

void ReadingPane::showThread(const std::optional<domain::MailThread> &thread) {
    const bool sameThread = thread && m_thread && thread->key() == m_thread->key();
    m_thread = thread;
    if (!thread) {
        for (ConversationEntry *e : entries()) {
            delete e;
        }
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    m_stack->setCurrentWidget(m_scroll);

    // Entries are kept by summary key, so an open message stays open while the list changes around it; another
    // thread starts afresh.
    const domain::ThreadMessages &newestFirst = thread->messages();
    const QList<ConversationEntry *> current = entries();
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
        for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
            ConversationEntry *e = kept.take(it->key());
            if (e) {
                e->setSummary(*it);
            } else {
                e = new ConversationEntry(m_graph, *it, opensInitially(*thread, *it), m_scroll->widget());
            }
            m_entries->addWidget(e);
        }
        qDeleteAll(kept);
        m_scroll->widget()->layout()->activate();
        m_scroll->verticalScrollBar()->setValue(sameThread ? scrolled : 0);
    }
    showSubject();
    updateToolbar();
}

void ReadingPane::showSubject() {
    if (!m_thread) {
        return;
    }
    const QString &subject = m_thread->latest().subject;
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
        m_tools[i]->setToolTip(visual.label);
        m_tools[i]->setAccessibleName(visual.label);
        m_tools[i]->setEnabled(!m_running);
    }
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
    for (ConversationEntry *e : entries()) {
        e->retranslate();
    }
}

void ReadingPane::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

}  // namespace qm::ui
