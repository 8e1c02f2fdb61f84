#pragma once

// A reading pane over a graph that needs no server: a fixed message list and message details taken from a
// table (or failing), so that the pane's own behaviour shows without IMAP in the way.

#include "app/inbox/inbox_cells.h"
#include "app/shell/ui_language.h"
#include "app/state/mailbox_cells.h"
#include "app/state/service_cells.h"
#include "core/errors/errors.h"
#include "support/await.h"
#include "ui/reading/conversation_entry.h"
#include "ui/reading/message_view.h"
#include "ui/reading/reading_pane.h"

#include <QApplication>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

inline domain::MailSummary message(qint64 uid, int hour, bool seen, std::optional<qint64> replyTo = std::nullopt) {
    domain::MailSummary s;
    s.uid = uid;
    s.accountEmail = QStringLiteral("reader@example.org");
    s.folderPath = QStringLiteral("INBOX");
    s.subject = QStringLiteral("Quarterly plans");
    s.from = domain::MailPerson{QStringLiteral("sender%1@example.org").arg(uid), QStringLiteral("Sender %1").arg(uid)};
    s.date = QDateTime(QDate(2026, 6, 1), QTime(hour, 0));
    s.isSeen = seen;
    s.messageId = QStringLiteral("<m%1@example.org>").arg(uid);
    if (replyTo) {
        s.inReplyTo = QStringLiteral("<m%1@example.org>").arg(*replyTo);
    }
    return s;
}

inline domain::MailDetail plainDetail(const domain::MailSummary &summary, const QString &text) {
    domain::MailDetail d;
    d.summary = summary;
    d.summary.isSeen = true;
    d.folderPath = summary.folderPath;
    d.to = {domain::MailPerson{QStringLiteral("reader@example.org"), QStringLiteral("Reader")}};
    d.plainText = text;
    return d;
}

inline domain::MailDetail htmlDetail(const domain::MailSummary &summary, const QString &html) {
    domain::MailDetail d = plainDetail(summary, QString());
    d.plainText.reset();
    d.html = html;
    return d;
}

// A message list that holds fixed messages.
class FixedMessageList : public app::MessageListController {
public:
    explicit FixedMessageList(QList<domain::MailSummary> messages) : m_messages(std::move(messages)) {}
    QCoro::Task<app::MessageListState> build(graph::Ref) override {
        co_return app::MessageListState{m_messages, {}, false};
    }

private:
    QList<domain::MailSummary> m_messages;
};

// Details by summary key; a key without one fails to load. Counts the loads per key.
struct DetailTable {
    QHash<QString, domain::MailDetail> details;
    QHash<QString, int> loads;
};

class ReadingPaneTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    void TearDown() override {
        m_pane.reset();
        m_keep.reset();
        m_graph.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // A graph whose list holds `messages` (newest first or in any order) with the first thread selected.
    void useMessages(const QList<domain::MailSummary> &messages, l10n::Language language = l10n::Language::en) {
        graph::GraphOptions options;
        options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(
            std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("preferences.json")))));
        options.overrides.push_back(
            app::messageListProvider.overrideWith([messages] { return std::make_shared<FixedMessageList>(messages); }));
        auto table = m_table;
        options.overrides.push_back(app::messageDetailProvider.overrideWith(
            [table](graph::Ref, domain::MailSummary summary) -> QCoro::Task<domain::MailDetail> {
                const QString key = summary.key();
                ++table->loads[key];
                const auto it = table->details.constFind(key);
                if (it == table->details.cend()) {
                    throw core::IoError(QStringLiteral("connection lost"));
                }
                co_return it.value();
            }));
        if (m_folders) {
            auto folders = m_folders;
            options.overrides.push_back(app::accountFoldersProvider.overrideWith(
                [folders](graph::Ref, QString) -> QCoro::Task<QList<domain::MailFolder>> { co_return *folders; }));
        }
        if (m_serviceFails) {
            options.overrides.push_back(
                app::mailboxServiceProvider.overrideWith([](graph::Ref) -> std::shared_ptr<services::MailboxService> {
                    throw core::StateError(QStringLiteral("no service"));
                }));
        }
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        m_graph->controller(app::uiLanguageProvider).set(language);
        QApplication::setLayoutDirection(l10n::isRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight);
        m_keep = m_graph->listen(app::threadsProvider, [](auto, auto) {});
        await(m_graph->future(app::messageListProvider));
        selectFirst();
    }

    void selectFirst() {
        const auto threads = m_graph->read(app::threadsProvider).requireValue();
        ASSERT_FALSE(threads.isEmpty());
        m_graph->controller(app::selectedThreadKeyProvider).select(threads.first());
    }

    ui::ReadingPane &pane() {
        if (!m_pane) {
            m_pane = std::make_unique<ui::ReadingPane>(*m_graph, [this] { ++m_closed; });
            m_pane->resize(900, 700);
            m_pane->show();
        }
        return *m_pane;
    }

    // Opens entries load asynchronously; waits until every open entry shows its message or its error.
    bool waitForOpenEntries() {
        return waitUntil([this] {
            for (auto *entry : pane().entries()) {
                if (entry->isOpen() && !entry->messageView() &&
                    !entry->findChild<QWidget *>(QStringLiteral("loadError"))) {
                    return false;
                }
            }
            return true;
        });
    }

    QTemporaryDir m_dir;
    std::shared_ptr<DetailTable> m_table = std::make_shared<DetailTable>();
    // Every account's folders, when set before useMessages; otherwise they come from the (absent) server.
    std::shared_ptr<QList<domain::MailFolder>> m_folders;
    // Set before useMessages: every mail action fails before it reaches a server.
    bool m_serviceFails = false;
    std::unique_ptr<graph::Graph> m_graph;
    graph::Subscription m_keep;
    std::unique_ptr<ui::ReadingPane> m_pane;
    int m_closed = 0;
};

}  // namespace qm::test
