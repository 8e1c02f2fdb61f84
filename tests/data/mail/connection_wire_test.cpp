// What a real server won't do on demand: refuse with BAD, drop the connection in the middle of an answer,
// stop answering. Scripted on the wire.

#include "core/errors/errors.h"
#include "data/mail/imap_session.h"
#include "support/await.h"
#include "support/scripted_server.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::data;
using namespace std::chrono_literals;
using test::ScriptedServer;

namespace {

const QString kLogin = QStringLiteral(R"(
    S: * OK [CAPABILITY IMAP4rev1 IDLE] ready
    C: A1 LOGIN "u@quillmar.test" "pw"
    S: A1 OK [CAPABILITY IMAP4rev1 IDLE MOVE] logged in
)");

domain::MailAccount scriptedAccount(const ScriptedServer &server) {
    domain::MailAccount account;
    account.email = QStringLiteral("u@quillmar.test");
    account.incoming = {server.host(), server.port(), domain::ConnectionSecurity::ssl};
    return account;
}

mail::ImapConnector scriptedConnector(std::chrono::milliseconds responseTimeout = 10s) {
    imap::ConnectionOptions options;
    options.ssl = ScriptedServer::clientConfiguration();
    options.responseTimeout = responseTimeout;
    return mail::ImapConnector(options);
}

TEST(ImapConnectionWireTest, BadReplyFailsTheCommandOnlyAndCapabilitiesFollowLogin) {
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 NOOP
        S: A2 BAD [PARSE] that made no sense
        C: A3 NOOP
        S: A3 OK fine
    )"),
                          {ScriptedServer::Tls::implicit});
    const auto account = scriptedAccount(server);
    auto connection = test::await(scriptedConnector().connect(account.incoming, account.email, QStringLiteral("pw")));
    EXPECT_TRUE(connection->hasCapability("MOVE")) << "capabilities sent with the LOGIN completion replace the old";
    EXPECT_THROW(test::await(connection->execute(imap::Command("NOOP"))), core::ImapCommandFailed);
    EXPECT_NO_THROW(test::await(connection->execute(imap::Command("NOOP"))));
    connection->close();
    EXPECT_TRUE(server.waitFinished());
}

TEST(ImapConnectionWireTest, ResetInTheMiddleOfAnAnswerIsRetriedOnceOnANewConnection) {
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 SELECT "INBOX"
        S: * 3 EXISTS
        S: * 1 FETCH (UID 7 BODY[] {100}
        X
    )"),
                          {ScriptedServer::Tls::implicit});
    server.addScript(kLogin + QStringLiteral(R"(
        C: A2 SELECT "INBOX"
        S: * 4 EXISTS
        S: A2 OK [READ-WRITE] done
        C: A3 LOGOUT
        S: * BYE bye
        S: A3 OK done
        X
    )"));
    auto connector = std::make_shared<const mail::ImapConnector>(scriptedConnector());
    auto session = std::make_shared<mail::ImapSession>(connector, scriptedAccount(server), QStringLiteral("pw"));
    int attempts = 0;
    const int exists = test::await(session->run<int>([&](imap::Connection &c) -> QCoro::Task<int> {
        ++attempts;
        auto command = imap::Command("SELECT").mailbox(u"INBOX");
        const auto result = co_await c.execute(std::move(command));
        for (const auto &response : result.untagged) {
            if (const auto *e = std::get_if<imap::ExistsData>(&response)) {
                co_return int(e->count);
            }
        }
        co_return -1;
    }));
    EXPECT_EQ(exists, 4);
    EXPECT_EQ(attempts, 2);
    test::await(session->close());
    EXPECT_TRUE(server.waitFinished());
    EXPECT_EQ(server.connections(), 2);
}

TEST(ImapConnectionWireTest, ServerThatStopsAnsweringTimesOutAndTheConnectionIsClosed) {
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 NOOP
        S: * 1 EXISTS
        W: 1500
        X
    )"),
                          {ScriptedServer::Tls::implicit});
    const auto account = scriptedAccount(server);
    auto connection =
        test::await(scriptedConnector(300ms).connect(account.incoming, account.email, QStringLiteral("pw")));
    EXPECT_THROW(test::await(connection->execute(imap::Command("NOOP"))), core::TimeoutError);
    EXPECT_FALSE(connection->isUsable());
    EXPECT_THROW(test::await(connection->execute(imap::Command("NOOP"))), core::TimeoutError)
        << "the connection keeps its failure";
}

}  // namespace
