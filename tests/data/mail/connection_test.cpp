/*
 * Runs IMAP connections against the shared mail stack and checks each outcome. It covers login
 * over both kinds of TLS, a refused command, IDLE with new mail, a session killed on the server,
 * connection failures told apart by exception type, and how `ImapConnector::verify` maps outcomes
 * to `ImapLoginResult`. Four tests get their connection from `loggedIn`, which logs a stack user
 * in with the stack's certificates trusted. The failure test instead opens `imap::Connection`
 * directly with options it builds per case.
 */
#include "core/errors/errors.h"
#include "data/mail/imap_connector.h"
#include "imap_test_support.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::data;
using namespace std::chrono_literals;
using domain::ConnectionSecurity;

namespace {

// The connector is local to this coroutine, so the connection it returns is used after the
// connector is gone.
QCoro::Task<imap::ConnectionPtr> loggedIn(ConnectionSecurity security, const QString &user) {
    auto &stack = test::MailStack::shared();
    mail::ImapConnector connector(test::fixtureOptions());
    co_return co_await connector.connect(test::imapEndpoint(security), stack.user(user).email, stack.password(user));
}

TEST(ImapConnectionTest, LogsInOverImplicitTlsAndStarttls) {
    for (auto security : {ConnectionSecurity::ssl, ConnectionSecurity::starttls}) {
        auto connection = test::await(loggedIn(security, QStringLiteral("alice")));
        EXPECT_TRUE(connection->isLoggedIn());
        // The stack's server is expected to list IDLE among the capabilities held after login.
        EXPECT_TRUE(connection->hasCapability("IDLE"));
        const auto result = test::await(connection->execute(imap::Command("SELECT").mailbox(u"INBOX")));
        EXPECT_EQ(result.tagged.status, imap::RespCond::ok);
        // `closeQuietly` takes the connection by move, so this iteration leaves nothing open for
        // the next.
        test::await(mail::ImapConnector::closeQuietly(std::move(connection)));
    }
}

TEST(ImapConnectionTest, ServerRefusalIsACommandFailureAndTheConnectionStaysUsable) {
    auto connection = test::await(loggedIn(ConnectionSecurity::ssl, QStringLiteral("alice")));
    // A SELECT of a folder that does not exist must throw ImapCommandFailed. The session must stay
    // logged in and accept the NOOP that follows.
    EXPECT_THROW(test::await(connection->execute(imap::Command("SELECT").mailbox(u"No such folder"))),
                 core::ImapCommandFailed);
    EXPECT_TRUE(connection->isLoggedIn());
    EXPECT_NO_THROW(test::await(connection->execute(imap::Command("NOOP"))));
}

TEST(ImapConnectionTest, IdleReportsNewMailAndEndsWithDone) {
    auto &stack = test::MailStack::shared();
    auto connection = test::await(loggedIn(ConnectionSecurity::ssl, QStringLiteral("carol")));
    test::await(connection->execute(imap::Command("SELECT").mailbox(u"INBOX")));
    std::optional<quint32> exists;
    // The handler is connected before IDLE starts, so the EXISTS sent for the seeded message
    // cannot be missed.
    QObject::connect(connection.get(), &imap::Connection::existsReceived, [&](quint32 n) { exists = n; });
    test::await(connection->idle());
    stack.seed(QStringLiteral("carol"), QStringLiteral("INBOX"),
               "From: a@quillmar.test\r\nSubject: idle\r\n\r\nhello\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return exists.has_value(); }, 10s));
    // `done()` ends the IDLE and yields its tagged OK. The NOOP afterwards shows the connection is
    // back in ordinary command mode.
    const auto result = test::await(connection->done());
    EXPECT_EQ(result.tagged.status, imap::RespCond::ok);
    EXPECT_NO_THROW(test::await(connection->execute(imap::Command("NOOP"))));
}

TEST(ImapConnectionTest, ServerSideKillIsReportedAndFailsTheNextCommand) {
    auto &stack = test::MailStack::shared();
    auto connection = test::await(loggedIn(ConnectionSecurity::starttls, QStringLiteral("bob")));
    bool lost = false;
    QObject::connect(connection.get(), &imap::Connection::lost, [&] { lost = true; });
    // At least one session must be killed, otherwise the wait for `lost` would only time out.
    ASSERT_GT(stack.killImapSessions(QStringLiteral("bob")), 0);
    ASSERT_TRUE(test::waitUntil([&] { return lost; }, 10s));
    EXPECT_FALSE(connection->isUsable());
    // A connection lost this way fails later commands with IoError, not with a timeout.
    EXPECT_THROW(test::await(connection->execute(imap::Command("NOOP"))), core::IoError);
}

// `SilentServer` accepts connections and never sends, and `closedPort` has nothing listening. That
// gives one endpoint that refuses and one that answers nothing.
TEST(ImapConnectionTest, FailuresToConnectHaveTheirKinds) {
    test::SilentServer silent;
    struct Case {
        const char *name;
        domain::ServerEndpoint endpoint;
        bool trustFixture;
        bool expectTimeout;  // else an I/O failure
    };
    // Short limits only where the wait is meant to run out; a busy machine must not turn a refusal into one.
    const std::vector<Case> cases = {
        {"nothing listens", {QStringLiteral("127.0.0.1"), test::closedPort(), ConnectionSecurity::ssl}, true, false},
        {"certificate not trusted", test::imapEndpoint(ConnectionSecurity::ssl), false, false},
        {"STARTTLS certificate not trusted", test::imapEndpoint(ConnectionSecurity::starttls), false, false},
        {"no greeting", silent.endpoint(ConnectionSecurity::starttls), true, true},
        {"no TLS handshake", silent.endpoint(ConnectionSecurity::ssl), true, true},
    };
    for (const auto &c : cases) {
        // Cases that do not trust the fixture use default options, so the stack's certificate is
        // untrusted for both implicit TLS and STARTTLS.
        auto options = c.trustFixture ? test::fixtureOptions() : imap::ConnectionOptions{};
        options.connectTimeout = c.expectTimeout ? 300ms : 20s;
        options.responseTimeout = c.expectTimeout ? 300ms : 20s;
        try {
            test::await(imap::Connection::open(c.endpoint, options));
            // Reaching this line means `open` succeeded, which no case allows. An exception of any
            // other type escapes and fails the test.
            ADD_FAILURE() << c.name << ": connected";
        } catch (const core::TimeoutError &) {
            EXPECT_TRUE(c.expectTimeout) << c.name;
        } catch (const core::IoError &) {
            EXPECT_FALSE(c.expectTimeout) << c.name;
        }
    }
}

// `verify` turns each outcome into an `ImapLoginResult` rather than throwing.
TEST(ImapConnectorTest, VerifyMapsOutcomes) {
    auto &stack = test::MailStack::shared();
    test::SilentServer silent;
    const QString alice = stack.user(QStringLiteral("alice")).email;
    struct Case {
        const char *name;
        domain::ServerEndpoint endpoint;
        QString password;
        mail::ImapLoginResult expected;
        // Only the silent-server case lowers this to 300 ms. The others keep 10 s, so a slow
        // machine cannot turn a refusal into a timeout.
        std::chrono::milliseconds timeout = 10s;
    };
    const std::vector<Case> cases = {
        {"right password", test::imapEndpoint(ConnectionSecurity::starttls), stack.password(QStringLiteral("alice")),
         mail::ImapLoginResult::success},
        {"wrong password", test::imapEndpoint(ConnectionSecurity::ssl), QStringLiteral("wrong \"pass\" \u00e9"),
         mail::ImapLoginResult::wrongCredentials},
        {"closed port",
         {QStringLiteral("127.0.0.1"), test::closedPort(), ConnectionSecurity::ssl},
         QStringLiteral("x"),
         mail::ImapLoginResult::unreachable},
        {"never answers", silent.endpoint(ConnectionSecurity::starttls), QStringLiteral("x"),
         mail::ImapLoginResult::unreachable, 300ms},
    };
    for (const auto &c : cases) {
        auto options = test::fixtureOptions();
        options.connectTimeout = c.timeout;
        options.responseTimeout = c.timeout;
        const mail::ImapConnector connector(options);
        EXPECT_EQ(test::await(connector.verify(c.endpoint, alice, c.password)), c.expected) << c.name;
    }
}

}  // namespace
