// The mail window against the real mail stack: two signed-in accounts in the unified list, paging a folder of
// 200 messages to its end by scrolling, archiving with a swipe (checked in the Archive folder on the server), and
// a search in Arabic.

#include "app/inbox/inbox_cells.h"
#include "app/shell/ui_language.h"
#include "data/mail/imap_test_support.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/mail_stack.h"
#include "support/mail_stack_graph.h"
#include "ui/inbox/inbox_screen.h"
#include "ui/inbox/message_list_pane.h"
#include "ui/inbox/thread_list_view.h"
#include "ui/widgets/router.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Used for each wait that may need a login or a folder listing on the shared stack.
constexpr int kSlow = 30'000;  // ms: first connections and folder listings on a busy machine

// The subject is UTF-8 in a base64 encoded word, so the Arabic text is only seen once a client or
// server decodes the header.
QByteArray arabicMessage(const QString &to) {
    const QByteArray subject = QStringLiteral("فاتورة الكهرباء لشهر مايو").toUtf8().toBase64();
    return "From: Salma <salma@example.org>\r\nTo: " + to.toUtf8() + "\r\nSubject: =?UTF-8?B?" + subject +
           "?=\r\nDate: Mon, 4 May 2026 09:00:00 +0000\r\nMessage-ID: <bill-1@example.org>\r\n"
           "Content-Type: text/plain; charset=UTF-8\r\n\r\nplain body\r\n";
}

class MailWindowEndToEnd : public ::testing::Test {
protected:
    // Runs once for the suite on the shared stack: 200 messages into one inbox, the single Arabic
    // message into the other.
    static void SetUpTestSuite() {
        auto &stack = MailStack::shared();
        stack.seedBulk(QStringLiteral("alice"), QStringLiteral("INBOX"), 200);
        stack.seed(QStringLiteral("bob"), QStringLiteral("INBOX"), arabicMessage(stack.user("bob").email));
    }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Reset because other tests leave the application right to left, and the swipe below
        // assumes left to right.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        // Preferences go to a temporary directory, so each test starts from an empty store.
        auto store = std::make_shared<data::storage::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json")));
        m_credentials = std::make_shared<data::storage::CredentialStore>(credentialService());
        m_graph = std::make_unique<graph::Graph>(mailStackGraphOptions(store, m_credentials));
        m_graph->controller(app::uiLanguageProvider).set(l10n::Language::en);
        for (const char *user : {"alice", "bob"}) {
            const auto account = fixtureAccount(QString::fromLatin1(user));
            // The password is stored before the account signs in, so the mail stack can log in
            // with it as soon as it is added.
            await(m_credentials->savePassword(account.email, MailStack::shared().password(QString::fromLatin1(user))));
            m_graph->controller(app::accountsProvider).signedIn(account);
        }
        // No active account means the merged view of all inboxes.
        m_graph->controller(app::activeAccountProvider).set(std::nullopt);

        // The screen is made through the router, as at run time, so the list pane finds its router
        // when it navigates.
        m_router = std::make_unique<ui::Router>();
        m_router->addRoute(QStringLiteral("/home"),
                           [this](ui::Router &router) { return new ui::InboxScreen(*m_graph, router, {}); });
        m_router->resize(1200, 800);
        m_router->go(QStringLiteral("/home"));
        m_router->show();
    }

    void TearDown() override {
        // The router and its screen go first: the screen holds a reference to the graph, which is
        // reset last.
        m_router.reset();
        for (const char *user : {"alice", "bob"})
            await(m_credentials->deletePassword(fixtureAccount(QString::fromLatin1(user)).email));
        m_graph.reset();
    }

    ui::InboxScreen &screen() { return *qobject_cast<ui::InboxScreen *>(m_router->currentScreen()); }
    ui::inbox::ThreadListView &list() { return *screen().listPane()->list(); }
    int loadedMessages() {
        const auto value = m_graph->read(app::messageListProvider);
        // Gives -1 while the list has no value yet, so a wait on a count cannot pass before the
        // first load.
        return value.valueOrNull() ? int(value.valueOrNull()->messages.size()) : -1;
    }
    // Rows without a thread, such as the load-more row, name no account and are skipped.
    QSet<QString> accountsShown() {
        QSet<QString> accounts;
        for (const auto &row : list().threadModel()->rows()) {
            if (row.thread)
                accounts.insert(row.thread->latest().accountEmail);
        }
        return accounts;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<data::storage::CredentialStore> m_credentials;
    std::unique_ptr<graph::Graph> m_graph;
    std::unique_ptr<ui::Router> m_router;
};

TEST_F(MailWindowEndToEnd, UnifiedListPagingSwipeArchiveAndArabicSearch) {
    auto &stack = MailStack::shared();
    const QString alice = stack.user("alice").email;
    const QString bob = stack.user("bob").email;

    // Both inboxes, merged, each row naming its account.
    ASSERT_TRUE(waitUntil(
        [&] {
            return accountsShown() == (QSet<QString>{alice, bob});
        },
        std::chrono::milliseconds(kSlow)));
    EXPECT_TRUE(list().showAccount());
    EXPECT_EQ(screen().listPane()->title(), QStringLiteral("All inboxes"));

    // Alice's inbox alone, scrolled to its end page by page.
    m_graph->controller(app::activeAccountProvider).set(alice);
    // The rows kept from the unified view show first; the server's page offers the older ones.
    ASSERT_TRUE(waitUntil([&] { return loadedMessages() == 40 && list().threadModel()->offersMore(); },
                          std::chrono::milliseconds(kSlow)));
    // Scrolling to the bottom brings the next page; each round waits for more rows or the end,
    // with at most 40 rounds.
    for (int scrolls = 0; list().threadModel()->offersMore() && scrolls < 40; ++scrolls) {
        const int before = loadedMessages();
        list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum());
        ASSERT_TRUE(waitUntil([&] { return loadedMessages() > before || !list().threadModel()->offersMore(); },
                              std::chrono::milliseconds(kSlow)));
    }
    EXPECT_EQ(loadedMessages(), 200);
    EXPECT_FALSE(list().threadModel()->offersMore());

    // A swipe from the end side archives the newest conversation; the server has it in Archive.
    list().verticalScrollBar()->setValue(0);
    // Copied by value, so its key and message count stay valid once the row leaves the model.
    const auto archived = *list().threadModel()->row(0).thread;
    const int archivedBefore = int(stack.mailboxMessages(QStringLiteral("alice"), QStringLiteral("Archive")).size());
    // A negative distance of 0.6 of the viewport is a leftward swipe, from end to start in left to
    // right, past the threshold for its action.
    list().releaseSwipe(archived.key(), -0.6 * list().viewport()->width());
    ASSERT_TRUE(
        waitUntil([&] { return list().threadModel()->rowOf(archived.key()) == -1; }, std::chrono::milliseconds(5000)));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The server's Archive folder must grow by the thread's message count: one per message
            // in the conversation.
            return int(stack.mailboxMessages(QStringLiteral("alice"), QStringLiteral("Archive")).size()) ==
                   archivedBefore + int(archived.messages().size());
        },
        std::chrono::milliseconds(kSlow)));
    EXPECT_EQ(loadedMessages(), 200 - archived.messages().size());

    // Back to all inboxes, searching in Arabic on the server.
    m_graph->controller(app::activeAccountProvider).set(std::nullopt);
    auto *search = screen().listPane()->searchField();
    // Setting the text only fills the field; Return starts the search.
    search->setText(QStringLiteral("الكهرباء"));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            // One row, from the account that holds the Arabic message, across the merged inboxes.
            return list().threadModel()->rowCount() == 1 && list().threadModel()->row(0).thread &&
                   list().threadModel()->row(0).thread->latest().accountEmail == bob;
        },
        std::chrono::milliseconds(kSlow)));
    EXPECT_EQ(list().threadModel()->row(0).thread->latest().subject, QStringLiteral("فاتورة الكهرباء لشهر مايو"));
    EXPECT_TRUE(screen().listPane()->chips()->isHidden());
}

}  // namespace
}  // namespace qm::test
