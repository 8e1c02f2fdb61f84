/*
 * Exercises MessageListController against a live IMAP server, with two accounts signed in and the
 * unified view selected. It covers how first pages merge, older pages fetched through per-source
 * cursors, background refresh, local patch and remove, and edits made while a fetch is in flight.
 * The suite seeds the server once. Each test then builds a fresh graph, saves both passwords,
 * signs both accounts in and clears the active account. m_keepList records whether the list ever
 * passed through loading, so a test can check that an operation changed the value without a
 * loading state. The last test checks newestFirst ordering without a server.
 */
#include "app/inbox/inbox_cells.h"
#include "support/credential_service.h"

#include "data/mail/imap_test_support.h"
#include "support/app_graph.h"
#include "support/await.h"
#include "support/mail_stack.h"
#include "support/mail_stack_graph.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace qm::app {
namespace {

using domain::MailSummary;

// Two fixture accounts on the real Dovecot, seeded once: alice's inbox holds 100 messages, bob's 10.
class MessageListTest : public test::AppGraphTest {
protected:
    // Runs once for the whole suite, so the 100 and 10 seeded counts hold only because no test
    // here deletes from these two inboxes.
    static void SetUpTestSuite() {
        auto &stack = test::MailStack::shared();
        stack.seedBulk(QStringLiteral("alice"), QStringLiteral("INBOX"), 100);
        stack.seedBulk(QStringLiteral("bob"), QStringLiteral("INBOX"), 10);
    }

    void SetUp() override {
        test::AppGraphTest::SetUp();
        // Replaces the base fixture's graph with one wired to the mail server, over the same
        // store.
        m_graph.reset();
        graph::GraphOptions options = test::mailStackGraphOptions(m_store, m_credentials);
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        for (const auto *user : {"alice", "bob"}) {
            const auto account = test::fixtureAccount(QString::fromLatin1(user));
            test::await(m_credentials->savePassword(account.email,
                                                    test::MailStack::shared().password(QString::fromLatin1(user))));
            accounts().signedIn(account);
        }
        // No active account selects the unified view of both inboxes.
        graph().controller(activeAccountProvider).set(std::nullopt);
        // m_loadingSeen is only ever set to true here, so tests reset it just before the step they
        // check.
        m_keepList = graph().listen(
            messageListProvider, [this](auto, const auto &next) { m_loadingSeen = m_loadingSeen || next.isLoading(); });
    }

    MessageListState state() { return test::await(graph().future(messageListProvider)); }
    MessageListController &list() { return graph().controller(messageListProvider); }
    QString alice() const { return test::fixtureAccount(QStringLiteral("alice")).email; }

    std::shared_ptr<data::storage::CredentialStore> m_credentials =
        std::make_shared<data::storage::CredentialStore>(qm::test::credentialService());
    graph::Subscription m_keepList;
    bool m_loadingSeen = false;
};

int countFrom(const QList<MailSummary> &summaries, const QString &email) {
    return int(std::count_if(summaries.begin(), summaries.end(),
                             [&](const MailSummary &s) { return s.accountEmail == email; }));
}

TEST_F(MessageListTest, NewestPagesMergeAndLoadMorePagesTheSourceWithACursor) {
    const auto sources = test::await(graph().future(mailSourcesProvider));
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].account.email, alice());  // sign-in order

    const auto first = state();
    // The first page holds 50 rows, 40 from alice and all 10 of bob's. Only alice has older
    // messages, so only her source keeps a cursor, keyed "email|INBOX".
    EXPECT_EQ(first.messages.size(), 50);
    EXPECT_EQ(countFrom(first.messages, alice()), 40);
    ASSERT_EQ(first.cursors.size(), 1u);
    EXPECT_EQ(first.cursors.begin()->first, alice() + QStringLiteral("|INBOX"));
    EXPECT_FALSE(first.loadingMore);

    m_loadingSeen = false;
    // The first loadMore starts the fetch; the second call finds a load in flight and returns a
    // task that is already done.
    auto loading = list().loadMore();
    // A second call while the first still loads does nothing, so only one older page is added.
    EXPECT_TRUE(list().loadMore().isReady());
    test::await(std::move(loading));
    const auto second = list().value().requireValue();
    // One more page of 40 from alice gives 90 rows. Alice still has 20 older messages, so her
    // cursor remains.
    EXPECT_EQ(second.messages.size(), 90);
    EXPECT_EQ(countFrom(second.messages, alice()), 80);
    EXPECT_EQ(second.cursors.size(), 1u);
    EXPECT_FALSE(second.loadingMore);
    // Loading an older page is shown through loadingMore on the value, never as the list's loading
    // state.
    EXPECT_FALSE(m_loadingSeen);

    // Newest first across both sources.
    for (qsizetype i = 1; i < second.messages.size(); ++i) {
        // Rows without a date compare as a null QDateTime in this check.
        EXPECT_GE(second.messages[i - 1].date.value_or(QDateTime()), second.messages[i].date.value_or(QDateTime()));
    }

    // The background refresh drops the older pages again, without passing through loading.
    test::await(list().refreshInBackground());
    // The list is back to the first page of 50 rows.
    EXPECT_EQ(list().value().requireValue().messages.size(), 50);
    EXPECT_FALSE(m_loadingSeen);
}

TEST_F(MessageListTest, FailedLoadMoreLeavesTheStateAsItWas) {
    const auto before = state();
    // Without a session and without a password the next page cannot be fetched.
    test::await(graph().read(sessionPoolProvider)->close(alice()));
    test::await(m_credentials->deletePassword(alice()));

    // The failing loadMore still completes without throwing; the list is restored to how it was
    // before.
    test::await(list().loadMore());
    const auto after = list().value().requireValue();
    EXPECT_EQ(after.messages.size(), before.messages.size());
    for (qsizetype i = 0; i < after.messages.size(); ++i) {
        EXPECT_EQ(after.messages[i].key(), before.messages[i].key());
    }
    EXPECT_EQ(after.cursors, before.cursors);
    // loadingMore is reset after the failure too.
    EXPECT_FALSE(after.loadingMore);

    // A failed background refresh is swallowed and keeps the list, which never shows as loading.
    m_loadingSeen = false;
    test::await(list().refreshInBackground());
    EXPECT_EQ(list().value().requireValue().messages.size(), before.messages.size());
    EXPECT_FALSE(m_loadingSeen);
}

TEST_F(MessageListTest, OpeningAnUnreadMessageMarksItsRowReadWithoutReload) {
    const auto loaded = state();
    std::optional<MailSummary> unread;
    for (const auto &summary : loaded.messages) {
        if (!summary.isSeen) {
            unread = summary;
            break;
        }
    }
    ASSERT_TRUE(unread);
    m_loadingSeen = false;
    auto keepDetail = graph().listen(messageDetailProvider(*unread), [](auto, auto) {});
    const auto detail = test::await(graph().future(messageDetailProvider(*unread)));
    // Opening fetches the detail; its summary has the same key as the row that was opened.
    EXPECT_EQ(detail.summary.key(), unread->key());

    const auto after = list().value().requireValue();
    EXPECT_FALSE(m_loadingSeen);
    ASSERT_EQ(after.messages.size(), loaded.messages.size());
    for (qsizetype i = 0; i < after.messages.size(); ++i) {
        EXPECT_EQ(after.messages[i].key(), loaded.messages[i].key());
        // Only the opened row changes, and its isSeen turns true; every other row keeps its flag
        // and its position.
        EXPECT_EQ(after.messages[i].isSeen, loaded.messages[i].isSeen || after.messages[i].key() == unread->key());
    }
}

TEST_F(MessageListTest, PatchAndRemoveSelectByKeyAndKeepOrderAndCursors) {
    const auto loaded = state();
    m_loadingSeen = false;
    const QString first = loaded.messages[0].key(), third = loaded.messages[2].key();
    // The key "nobody|INBOX|1" matches no row and is ignored. The patch sets the flagged state, as
    // the check on row 0 shows.
    list().patch({first, QStringLiteral("nobody|INBOX|1")},
                 [](const MailSummary &s) { return s.copyWith(std::nullopt, true); });
    auto patched = list().value().requireValue();
    ASSERT_EQ(patched.messages.size(), loaded.messages.size());
    EXPECT_TRUE(patched.messages[0].isFlagged);
    EXPECT_EQ(patched.messages[1].isFlagged, loaded.messages[1].isFlagged);
    EXPECT_EQ(patched.cursors, loaded.cursors);

    list().remove({first, third});
    const auto removed = list().value().requireValue();
    ASSERT_EQ(removed.messages.size(), loaded.messages.size() - 2);
    // Removing rows 0 and 2 shifts the rest up: index 0 now holds the old second row and index 1
    // the old fourth.
    EXPECT_EQ(removed.messages[0].key(), loaded.messages[1].key());
    EXPECT_EQ(removed.messages[1].key(), loaded.messages[3].key());
    // Local edits leave the cursors alone, since the server's paging position is unchanged.
    EXPECT_EQ(removed.cursors, loaded.cursors);
    EXPECT_FALSE(m_loadingSeen);
}

TEST_F(MessageListTest, EditsMadeWhileTheListFetchesShowAtOnceAndStayInTheFetchedList) {
    // Each fetch's page requests go out before the edits, so the server's answer still has the old rows.
    struct Case {
        const char *name;
        std::function<QCoro::Task<>()> fetch;
        qsizetype added;  // rows the fetch adds to the list shown before it
    };
    // For the older page, the fetch adds 40 rows from alice on top of the 49 left after the
    // removal.
    const Case cases[] = {
        {"refresh (loading with the previous list)", [this] { return list().refresh(); }, 0},
        {"background refresh", [this] { return list().refreshInBackground(); }, 0},
        {"older page", [this] { return list().loadMore(); }, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = state();
        ASSERT_EQ(loaded.messages.size(), 50);
        const QString gone = loaded.messages[0].key(), pinned = loaded.messages[1].key();
        ASSERT_FALSE(loaded.messages[1].isFlagged);
        auto isGone = [&](const MessageListState &s) {
            return std::none_of(s.messages.begin(), s.messages.end(),
                                [&](const MailSummary &m) { return m.key() == gone; });
        };
        auto isPinned = [&](const MessageListState &s) {
            return std::any_of(s.messages.begin(), s.messages.end(),
                               [&](const MailSummary &m) { return m.key() == pinned && m.isFlagged; });
        };

        auto fetching = c.fetch();
        // The fetch must still be pending when the edits are made, so its request went out before
        // them.
        ASSERT_FALSE(fetching.isReady());
        list().remove({gone});
        list().patch({pinned}, [](const MailSummary &s) { return s.copyWith(std::nullopt, true); });
        const auto *shown = list().value().valueOrNull();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(isGone(*shown));
        EXPECT_TRUE(isPinned(*shown));

        test::await(std::move(fetching));
        const auto fetched = list().value().requireValue();
        // The fetched rows still contain the removed message and the unflagged row, yet the edits
        // made meanwhile are applied to the result.
        EXPECT_EQ(fetched.messages.size(), 49 + c.added);
        EXPECT_TRUE(isGone(fetched));
        EXPECT_TRUE(isPinned(fetched));

        // The server never heard of these edits: a fetch that starts after them shows its rows again.
        test::await(list().refresh());
        EXPECT_FALSE(isGone(list().value().requireValue()));
        EXPECT_FALSE(isPinned(list().value().requireValue()));
    }
}

TEST_F(MessageListTest, SearchModeOffersNoOlderPages) {
    state();
    // The query is padded with spaces and matches no message.
    graph().controller(searchQueryProvider).search(QStringLiteral("  zzz-no-such-text "));
    const auto searched = state();
    EXPECT_TRUE(searched.messages.isEmpty());
    // The search result has no rows and hasMore is false, so search mode offers no further page to
    // load.
    EXPECT_FALSE(searched.hasMore());
}

TEST_F(MessageListTest, MessagesExpungedBelowTheCursorAreListedOnce) {
    auto &stack = test::MailStack::shared();
    // A folder of 45 messages that is new to this suite; carol is signed in on top of alice and
    // bob.
    stack.seedBulk(QStringLiteral("carol"), QStringLiteral("Expunged"), 45);
    const auto carol = test::fixtureAccount(QStringLiteral("carol"));
    test::await(m_credentials->savePassword(carol.email, stack.password(QStringLiteral("carol"))));
    accounts().signedIn(carol);
    const domain::MailFolder folder{QStringLiteral("Expunged"), QStringLiteral("Expunged"), domain::FolderRole::other};
    graph().controller(selectedFolderProvider).set(folder);
    const auto first = state();
    // A single folder's first page is 40 rows, leaving 5 older ones for the next page.
    ASSERT_EQ(first.messages.size(), 40);
    ASSERT_TRUE(first.hasMore());

    // Another client expunges the two oldest messages: the sequence numbers below the cursor shift down by two,
    // so the older page repeats two rows already shown. Each stays listed once.
    stack.doveadm({"expunge", "-u", carol.email, "mailbox", "Expunged", "1:2"});
    test::await(list().loadMore());
    const auto more = list().value().requireValue();
    QHash<QString, int> seen;
    for (const auto &summary : more.messages) {
        ++seen[summary.key()];
    }
    // The 45 seeded messages minus the 2 expunged leave 43 distinct rows. The repeats are listed
    // once, and with nothing older left hasMore ends.
    EXPECT_EQ(more.messages.size(), 43);
    EXPECT_EQ(seen.size(), 43);
    EXPECT_FALSE(more.hasMore());
}

TEST(MessageListRules, UndatedSummariesSortLast) {
    auto summary = [](qint64 uid, std::optional<QDateTime> date) {
        MailSummary s;
        s.uid = uid;
        s.accountEmail = QStringLiteral("a@example.org");
        s.folderPath = QStringLiteral("INBOX");
        s.date = date;
        return s;
    };
    const QDateTime day(QDate(2025, 6, 3), QTime(9, 0));
    const auto sorted =
        MessageListController::newestFirst({summary(1, std::nullopt), summary(2, day), summary(3, day.addDays(1))});
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0].uid, 3);
    EXPECT_EQ(sorted[1].uid, 2);
    EXPECT_EQ(sorted[2].uid, 1);  // no date sorts last
}

}  // namespace
}  // namespace qm::app
