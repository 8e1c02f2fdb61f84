/*
 * Tests how the mail opener handles a MailOpenRequest decoded from a notification payload. It
 * shows that account's inbox, clears the picked folder, search and category filter, and selects
 * the conversation of the named message when the payload carries a UID. Messages are seeded once
 * for the whole suite. Each test then builds a graph over the mail stack with alice and bob signed
 * in and holds a listener on the selected-thread cell. A request for an account not yet signed in
 * waits for it, and an inbox that cannot be loaded is logged.
 */
#include "app/opener/mail_opener.h"

#include "app/inbox/inbox_cells.h"
#include "core/logging/app_logger.h"
#include "data/mail/imap_test_support.h"
#include "support/app_graph.h"
#include "support/await.h"
#include "support/credential_service.h"
#include "support/mail_stack_graph.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::app {
namespace {

using domain::MailOpenRequest;
using test::MailStack;

// The Date headers fix the order of the messages. For a reply, In-Reply-To and References both
// name the given id, so it joins that message's conversation.
QByteArray message(const char *id, const char *subject, const char *date, const char *inReplyTo = nullptr) {
    QByteArray raw = QByteArray("From: Noor <noor@quillmar.test>\r\nTo: someone@quillmar.test\r\nSubject: ") + subject +
                     "\r\nDate: " + date + "\r\nMessage-ID: <" + id + ">\r\n";
    if (inReplyTo) {
        raw += QByteArray("In-Reply-To: <") + inReplyTo + ">\r\nReferences: <" + inReplyTo + ">\r\n";
    }
    return raw + "\r\nbody\r\n";
}

// The UID of the message with this Message-ID in the user's inbox.
qint64 uidOf(const QString &user, const char *messageId) {
    const auto found = QString::fromUtf8(
        MailStack::shared().doveadm({"search", "-u", MailStack::shared().user(user).email, "mailbox", "INBOX", "header",
                                     "Message-ID", QString::fromLatin1(messageId)}));
    // Takes the second space-separated field of doveadm's search output as the UID. With no hit,
    // value(1) yields an empty string and toLongLong gives 0.
    return found.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1).trimmed().toLongLong();
}

// alice and bob signed in on the fixture (bob shown); alice's inbox holds a conversation of two messages and
// one more message, bob's a single message.
class MailOpenerTest : public test::AppGraphTest {
protected:
    // Runs once per suite, so these messages stay in the inboxes for every test. carol gets one
    // message even though she is signed in only by the waiting-request test.
    static void SetUpTestSuite() {
        auto &stack = MailStack::shared();
        stack.seed("alice", "INBOX", message("plans@q.test", "Plans", "Mon, 1 Dec 2025 09:00:00 +0000"));
        stack.seed("alice", "INBOX",
                   message("plans-re@q.test", "Re: Plans", "Mon, 1 Dec 2025 10:00:00 +0000", "plans@q.test"));
        stack.seed("alice", "INBOX", message("other@q.test", "Other", "Mon, 1 Dec 2025 11:00:00 +0000"));
        stack.seed("bob", "INBOX", message("hello@q.test", "Hello", "Mon, 1 Dec 2025 12:00:00 +0000"));
        stack.seed("carol", "INBOX", message("late@q.test", "Late", "Mon, 1 Dec 2025 13:00:00 +0000"));
    }

    // Replaces the base fixture's graph with one over the mail stack, sharing the base store and
    // this class's credential store. Passwords are stored before each sign-in.
    void SetUp() override {
        test::AppGraphTest::SetUp();
        m_graph.reset();
        graph::GraphOptions options = test::mailStackGraphOptions(m_store, m_credentials);
        m_graph = std::make_unique<graph::Graph>(std::move(options));
        opener();
        for (const auto &user : {alice, bob}) {
            storePassword(user);
            accounts().signedIn(test::fixtureAccount(user));
        }
        // The subscription is held for the whole test and dropped in TearDown before the graph is
        // reset.
        m_keepThreads = graph().listen(selectedThreadProvider, [](auto, const auto &) {});
    }

    void TearDown() override {
        // The sink is cleared because the logging test's lambda captures a local list that no
        // longer exists once that test ends.
        core::AppLogger::setSink({});
        m_keepThreads = {};
        m_graph.reset();
        for (const auto &user : MailStack::shared().users()) {
            test::await(m_credentials->deletePassword(user.email));
        }
    }

    void storePassword(const QString &user) {
        const auto stored = MailStack::shared().user(user);
        test::await(m_credentials->savePassword(stored.email, stored.password));
    }
    QString email(const QString &user) const { return MailStack::shared().user(user).email; }
    // Builds the conversation key: the address, then "|INBOX|", then the UID of the message with
    // this Message-ID.
    QString key(const QString &user, const char *messageId) const {
        return email(user) + QStringLiteral("|INBOX|") + QString::number(uidOf(user, messageId));
    }
    MailOpener &opener() { return graph().controller(mailOpenerProvider); }
    // Every payload used here must decode, because the optional is dereferenced without a check.
    void open(const QString &payload) { test::await(opener().open(*MailOpenRequest::fromPayload(payload))); }

    const QString alice = QStringLiteral("alice");
    const QString bob = QStringLiteral("bob");
    std::shared_ptr<data::storage::CredentialStore> m_credentials =
        std::make_shared<data::storage::CredentialStore>(test::credentialService());
    graph::Subscription m_keepThreads;
};

TEST_F(MailOpenerTest, ShowsTheInboxOfTheRequestAndSelectsTheConversationOfItsMessage) {
    // Opening the reply's UID must select this key, because the reply and "Plans" form one
    // conversation, keyed by the original message.
    const QString plans = key(alice, "plans@q.test");
    const QString reply = QString::number(uidOf(alice, "plans-re@q.test"));
    // A payload is the address, optionally followed by a newline and a UID. Without a second line,
    // or with one that is not a number, only the inbox opens and nothing is selected.
    const struct {
        const char *name;
        std::optional<QString> shownBefore;  // the active account; none: the unified view
        QString payload;
        std::optional<QString> shownAfter;
        std::optional<QString> selected;  // the conversation key, which is also the value
    } cases[] = {
        {"another account shown", email(bob), email(alice) + "\n" + reply, email(alice), plans},
        {"unified view stays unified", std::nullopt, email(alice) + "\n" + reply, std::nullopt, plans},
        {"several messages: the inbox only", email(bob), email(alice), email(alice), std::nullopt},
        {"a second line that is no number", email(bob), email(alice) + "\nabc", email(alice), std::nullopt},
    };
    // The last folder in bob's list, used as a folder other than the inbox to have picked before
    // each case.
    const auto picked = test::await(graph().future(accountFoldersProvider(email(bob)))).last();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        graph().controller(activeAccountProvider).set(c.shownBefore);
        // Whatever the window showed before is reset: picked folder, search, category, selection.
        graph().controller(selectedFolderProvider).set(c.shownBefore ? std::optional(picked) : std::nullopt);
        graph().controller(searchQueryProvider).search(QStringLiteral("nothing matches this"));
        graph().controller(categoryFilterProvider).set(domain::MailCategory::newsletters);
        graph().controller(selectedThreadKeyProvider).setState(QStringLiteral("stale"));

        open(c.payload);
        EXPECT_EQ(graph().read(activeAccountProvider), c.shownAfter);
        EXPECT_EQ(graph().read(selectedFolderProvider), std::nullopt);
        EXPECT_EQ(graph().read(searchQueryProvider), QString());
        EXPECT_EQ(graph().read(categoryFilterProvider), std::nullopt);
        EXPECT_EQ(graph().read(selectedThreadKeyProvider), c.selected);
        // The opener's cell holds the selected key until shown() clears it.
        EXPECT_EQ(graph().read(mailOpenerProvider), c.selected);

        // The list was loaded afresh for the inbox, without the search.
        const auto list = graph().read(messageListProvider);
        ASSERT_TRUE(list.hasData());
        QStringList accounts;
        for (const auto &summary : list.value()->messages) {
            accounts.append(summary.accountEmail);
            EXPECT_EQ(summary.folderPath, QStringLiteral("INBOX"));
        }
        EXPECT_TRUE(accounts.contains(email(alice)));
        // bob's messages appear in the list only when the unified view stays, that is, when no
        // account is shown after opening.
        EXPECT_EQ(accounts.contains(email(bob)), !c.shownAfter);

        opener().shown();
        EXPECT_EQ(graph().read(mailOpenerProvider), std::nullopt);
    }
}

TEST_F(MailOpenerTest, ARequestForAnAccountNotSignedInWaitsForIt) {
    const QString carol = QStringLiteral("carol");
    const QString late = key(carol, "late@q.test");
    // UID 999 names no seeded message. Because carol is not signed in, the request only waits and
    // selects nothing.
    open(email(carol) + QStringLiteral("\n999"));
    EXPECT_TRUE(opener().pending());
    EXPECT_EQ(graph().read(mailOpenerProvider), std::nullopt);

    // A newer request replaces the waiting one.
    open(email(carol) + "\n" + QString::number(uidOf(carol, "late@q.test")));
    storePassword(carol);
    accounts().signedIn(test::fixtureAccount(carol));
    ASSERT_TRUE(
        test::waitUntil([&] { return graph().read(mailOpenerProvider).has_value(); }, std::chrono::seconds{20}));
    // Only the newer request's key is selected, so the one naming 999 was dropped.
    EXPECT_EQ(graph().read(mailOpenerProvider), late);
    EXPECT_EQ(graph().read(activeAccountProvider), email(carol));
    EXPECT_FALSE(opener().pending());
}

TEST_F(MailOpenerTest, AnInboxThatCannotBeLoadedIsLogged) {
    QList<core::LogRecord> records;
    core::AppLogger::setSink([&](const core::LogRecord &record) { records.append(record); });
    auto unreachable = test::account(QStringLiteral("dana@quillmar.test"));
    // Points the account's incoming server at a closed local port over SSL, so loading its inbox
    // fails.
    unreachable.incoming = {QStringLiteral("127.0.0.1"), test::closedPort(), domain::ConnectionSecurity::ssl};
    test::await(m_credentials->savePassword(unreachable.email, QStringLiteral("secret")));
    accounts().signedIn(unreachable);

    open(unreachable.email + "\n7");
    EXPECT_EQ(graph().read(activeAccountProvider), unreachable.email);
    EXPECT_EQ(graph().read(mailOpenerProvider), std::nullopt);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].channel, QStringLiteral("QM.MailOpener"));
    EXPECT_EQ(records[0].level, core::AppLogger::errorLevel);
    EXPECT_EQ(records[0].message, QStringLiteral("Could not load the inbox for a notification"));
    EXPECT_EQ(records[0].errorType, QStringLiteral("IoError"));
    // Deleted here because TearDown removes only the fixture users' passwords.
    test::await(m_credentials->deletePassword(unreachable.email));
}

}  // namespace
}  // namespace qm::app
