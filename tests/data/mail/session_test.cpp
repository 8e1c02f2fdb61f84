/*
 * Tests ImapSession and ImapSessionPool against the shared test mail stack. Operations queued on
 * one session run strictly in call order. A server refusal fails only its own operation, and a
 * network failure gets one retry on a new connection. The pool hands out a single session per
 * email address. The pool test stores and deletes its passwords through a CredentialStore, so the
 * credential service is left as it was found.
 */
#include "core/errors/errors.h"
#include "data/mail/imap_session_pool.h"
#include "imap_test_support.h"
#include "support/await.h"
#include "support/credential_service.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::data;
using namespace std::chrono_literals;

namespace {

using Op = mail::ImapSession::Operation<int>;

// Each call builds its own connector and a new session object outside any pool, using the fixture
// user's password from the shared mail stack.
std::shared_ptr<mail::ImapSession> newSession(const QString &user) {
    auto connector = std::make_shared<const mail::ImapConnector>(test::fixtureOptions());
    return std::make_shared<mail::ImapSession>(connector, test::fixtureAccount(user),
                                               test::MailStack::shared().password(user));
}

// Suspends the coroutine without blocking the event loop. If the session did not serialise
// operations, a second queued one could start during this pause.
QCoro::Task<> sleep(std::chrono::milliseconds ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

TEST(ImapSessionTest, OperationsRunOneAfterAnotherInCallOrder) {
    auto session = newSession(QStringLiteral("alice"));
    std::vector<std::string> events;
    // The first operation holds the session across a NOOP and a 50 ms pause; if operations
    // overlapped, "second start" would appear before "first end".
    auto first = session->run<int>([&](imap::Connection &c) -> QCoro::Task<int> {
        events.push_back("first start");
        co_await c.execute(imap::Command("NOOP"));
        co_await sleep(50ms);
        events.push_back("first end");
        co_return 1;
    });
    auto second = session->run<int>([&](imap::Connection &c) -> QCoro::Task<int> {
        events.push_back("second start");
        co_await c.execute(imap::Command("NOOP"));
        events.push_back("second end");
        co_return 2;
    });
    // Awaiting the second task first still leaves the events in call order, so the order comes
    // from the session's queue, not from which task is awaited first.
    EXPECT_EQ(test::await(std::move(second)), 2);
    EXPECT_EQ(test::await(std::move(first)), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"first start", "first end", "second start", "second end"}));
}

TEST(ImapSessionTest, ServerRefusalIsNotRetriedAndTheQueueGoesOn) {
    auto session = newSession(QStringLiteral("alice"));
    int attempts = 0;
    // SELECT of a folder that does not exist is refused by the server and surfaces as
    // ImapCommandFailed; attempts staying at 1 shows a refusal is not retried.
    auto failing = session->run<int>([&](imap::Connection &c) -> QCoro::Task<int> {
        ++attempts;
        co_await c.execute(imap::Command("SELECT").mailbox(u"Missing folder"));
        co_return 0;
    });
    // Queued behind the refused operation, it still completes, so one refusal does not stop the
    // queue.
    auto next = session->run<int>([](imap::Connection &c) -> QCoro::Task<int> {
        co_await c.execute(imap::Command("NOOP"));
        co_return 7;
    });
    EXPECT_THROW(test::await(std::move(failing)), core::ImapCommandFailed);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(test::await(std::move(next)), 7);
}

TEST(ImapSessionTest, DroppedConnectionIsReconnectedExactlyOnce) {
    auto &stack = test::MailStack::shared();
    auto session = newSession(QStringLiteral("bob"));
    // A first operation opens a connection, so there is a live one to kill.
    test::await(session->run<int>([](imap::Connection &c) -> QCoro::Task<int> {
        co_await c.execute(imap::Command("NOOP"));
        co_return 0;
    }));
    ASSERT_TRUE(session->isConnected());
    ASSERT_GT(stack.killImapSessions(QStringLiteral("bob")), 0);

    int attempts = 0;
    // The body runs twice: once on the killed connection, where it fails with a network error,
    // then on a fresh connection where SELECT INBOX succeeds.
    const int result = test::await(session->run<int>([&](imap::Connection &c) -> QCoro::Task<int> {
        ++attempts;
        co_await c.execute(imap::Command("SELECT").mailbox(u"INBOX"));
        co_return 42;
    }));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(attempts, 2) << "the first attempt met the dead connection, the second a new one";

    attempts = 0;
    // An IoError thrown by the operation itself is treated like a network failure: it gets one
    // retry, and the second throw propagates to the caller.
    EXPECT_THROW(test::await(session->run<int>([&](imap::Connection &) -> QCoro::Task<int> {
                     ++attempts;
                     throw core::IoError(QStringLiteral("reset"));
                     // Never reached, but the co_return makes the lambda a coroutine, so the throw
                     // happens inside the Task rather than at the call.
                     co_return 0;
                 })),
                 core::IoError);
    EXPECT_EQ(attempts, 2) << "a second network failure is final";
}

TEST(ImapSessionPoolTest, OneSessionPerEmailAndMissingPasswordFails) {
    auto credentials = std::make_shared<storage::CredentialStore>(qm::test::credentialService());
    auto connector = std::make_shared<const mail::ImapConnector>(test::fixtureOptions());
    auto pool = std::make_shared<mail::ImapSessionPool>(connector, credentials);
    test::await(pool->closeAll());  // empty pool: nothing to wait for

    auto account = test::fixtureAccount(QStringLiteral("alice"));
    // Suffixing the process id gives an address unique to this process, which has no stored
    // password yet.
    account.email = QStringLiteral("pool-%1@quillmar.test").arg(QCoreApplication::applicationPid());
    // With no password stored, sessionFor throws and leaves no entry in the pool.
    EXPECT_THROW(test::await(pool->sessionFor(account)), core::MissingPasswordException);
    EXPECT_FALSE(pool->has(account.email));

    test::await(credentials->savePassword(account.email, QStringLiteral("secret")));
    // Both requests start before either is awaited, and they must resolve to the same shared_ptr
    // rather than to two sessions.
    auto a = pool->sessionFor(account);
    auto b = pool->sessionFor(account);  // arrives while the first still reads the password
    const auto first = test::await(std::move(a));
    const auto second = test::await(std::move(b));
    EXPECT_EQ(first, second);
    ASSERT_TRUE(first);
    EXPECT_EQ(test::await(pool->sessionFor(account)), first) << "asked again later, the same session";
    EXPECT_TRUE(pool->has(account.email));
    test::await(pool->close(account.email));
    EXPECT_FALSE(pool->has(account.email));
    test::await(credentials->deletePassword(account.email));

    // The real account's session works through the pool.
    const auto alice = test::fixtureAccount(QStringLiteral("alice"));
    test::await(credentials->savePassword(alice.email, test::MailStack::shared().password(QStringLiteral("alice"))));
    // run looks up or creates alice's session and queues the operation on it; SELECT INBOX answers
    // with untagged lines such as EXISTS, so the count is above zero.
    const int n = test::await(pool->run<int>(alice, [](imap::Connection &c) -> QCoro::Task<int> {
        const auto r = co_await c.execute(imap::Command("SELECT").mailbox(u"INBOX"));
        co_return int(r.untagged.size());
    }));
    EXPECT_GT(n, 0);
    // closeAll removes every session, so has() turns false for alice too.
    test::await(pool->closeAll());
    EXPECT_FALSE(pool->has(alice.email));
    test::await(credentials->deletePassword(alice.email));
}

}  // namespace
