// What a real server won't do on demand: refuse with BAD, drop the connection in the middle of an answer,
// stop answering. Scripted on the wire.

#include "core/errors/errors.h"
#include "data/mail/imap_session.h"
#include "support/accounts.h"
#include "support/await.h"
#include "support/scripted_server.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using namespace qm;
using namespace qm::data;
using namespace std::chrono_literals;
using test::ScriptedServer;

namespace {

// Every scripted session starts with this exchange. The greeting lists IMAP4rev1 and IDLE, the
// client must send LOGIN with the quoted user and "pw", and the LOGIN completion carries a list
// that adds MOVE. Tests append their own lines after it.
const QString kLogin = QStringLiteral(R"(
    S: * OK [CAPABILITY IMAP4rev1 IDLE] ready
    C: A1 LOGIN "u@quillmar.test" "pw"
    S: A1 OK [CAPABILITY IMAP4rev1 IDLE MOVE] logged in
)");

// The email must match the user in kLogin's LOGIN line, or the scripted exchange would not match.
domain::MailAccount scriptedAccount(const ScriptedServer &server) {
    return test::accountOn(QStringLiteral("u@quillmar.test"),
                           {server.host(), server.port(), domain::ConnectionSecurity::ssl});
}

// Trusts the scripted server's TLS identity. The response limit defaults to 10 s, and only the
// silence test shortens it.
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
    // The BAD reply to A2 fails only that command. A3 on the same connection still gets its OK.
    EXPECT_THROW(test::await(connection->execute(imap::Command("NOOP"))), core::ImapCommandFailed);
    EXPECT_NO_THROW(test::await(connection->execute(imap::Command("NOOP"))));
    connection->close();
    // The script ends with the client's close, and the test expects the server to report that it
    // finished.
    EXPECT_TRUE(server.waitFinished());
}

TEST(ImapConnectionWireTest, ResetInTheMiddleOfAnAnswerIsRetriedOnceOnANewConnection) {
    // The first script announces a 100-byte literal in FETCH and ends before sending it or any
    // tagged reply, so the SELECT never completes. The second script, for the next connection,
    // answers with 4 EXISTS.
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
    // `ImapSession` takes the connector through a shared pointer, so the connector is placed in
    // one.
    auto connector = std::make_shared<const mail::ImapConnector>(scriptedConnector());
    auto session = std::make_shared<mail::ImapSession>(connector, scriptedAccount(server), QStringLiteral("pw"));
    int attempts = 0;
    // `run` calls the lambda once per attempt with the connection current at that time. `attempts`
    // counts those calls.
    const int exists = test::await(session->run<int>([&](imap::Connection &c) -> QCoro::Task<int> {
        ++attempts;
        auto command = imap::Command("SELECT").mailbox(u"INBOX");
        const auto result = co_await c.execute(std::move(command));
        // The first ExistsData in the untagged replies is the result, and -1 means none came.
        for (const auto &response : result.untagged) {
            if (const auto *e = std::get_if<imap::ExistsData>(&response)) {
                co_return int(e->count);
            }
        }
        co_return -1;
    }));
    // The 3 from the broken first answer is never returned. Only the retried attempt's 4 reaches
    // the caller, after two attempts over two connections.
    EXPECT_EQ(exists, 4);
    EXPECT_EQ(attempts, 2);
    // Closing the session has to produce the LOGOUT that the second script expects.
    test::await(session->close());
    EXPECT_TRUE(server.waitFinished());
    EXPECT_EQ(server.connections(), 2);
}

TEST(ImapConnectionWireTest, ServerThatStopsAnsweringTimesOutAndTheConnectionIsClosed) {
    // After NOOP the script sends one untagged line and never a tagged reply for it.
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 NOOP
        S: * 1 EXISTS
        W: 1500
        X
    )"),
                          {ScriptedServer::Tls::implicit});
    const auto account = scriptedAccount(server);
    // A 300 ms response limit makes the missing reply end the command quickly.
    auto connection =
        test::await(scriptedConnector(300ms).connect(account.incoming, account.email, QStringLiteral("pw")));
    EXPECT_THROW(test::await(connection->execute(imap::Command("NOOP"))), core::TimeoutError);
    EXPECT_FALSE(connection->isUsable());
    EXPECT_THROW(test::await(connection->execute(imap::Command("NOOP"))), core::TimeoutError)
        << "the connection keeps its failure";
}

// A listener whose one-place queue is full: a connection attempt gets no answer (its SYN is dropped) until
// freePlace(); the client's own SYN retry then connects about a second after it began. Nothing is ever sent
// back, so a TLS handshake on the connection stalls.
class CrowdedListener {
public:
    // Backlog 0 lets the kernel hold about one pending connection. Port 0 lets it pick a free
    // port, and `getsockname` reads that port back. The connect at the end takes the one place in
    // the queue. Failures are only reported, and construction carries on.
    CrowdedListener() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // `length` is the address size for `bind` and `connect`, and it is updated in place by
        // `getsockname`.
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ADD_FAILURE() << "no listener";
        }
        m_port = ntohs(address.sin_port);
        m_sockets.push_back(::socket(AF_INET, SOCK_STREAM, 0));
        if (::connect(m_sockets.back(), reinterpret_cast<sockaddr *>(&address), length) != 0) {
            ADD_FAILURE() << "could not fill the queue";
        }
    }
    // Closes the filler socket, every accepted socket and the listener.
    ~CrowdedListener() {
        for (int fd : m_sockets) {
            ::close(fd);
        }
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    // Takes the oldest queued connection; false when none is queued.
    bool freePlace() {
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1) {
            return false;
        }
        m_sockets.push_back(::accept(m_listener, nullptr, nullptr));
        return m_sockets.back() >= 0;
    }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_sockets;
};

TEST(ImapConnectionWireTest, ConnectAndHandshakeShareOneTimeLimit) {
    // The TCP connect takes about a second, the handshake never ends: the limit runs from the start, not
    // again from the moment TCP connected.
    CrowdedListener listener;
    imap::ConnectionOptions options;
    // The 1.5 s limit would outlast a TCP connect of about a second if it restarted there. It does
    // not outlast the two steps together.
    options.connectTimeout = 1500ms;
    // At 300 ms the filler connection is accepted, which frees the queue place. The client's
    // retried SYN then gets in, and its TLS handshake waits for a reply that never comes.
    QTimer::singleShot(300ms, [&] { EXPECT_TRUE(listener.freePlace()); });
    QElapsedTimer clock;
    clock.start();
    // Port 0 keeps no ssl configuration, which does not matter here because the handshake never
    // gets an answer.
    EXPECT_THROW(test::await(imap::Connection::open(
                     {QStringLiteral("127.0.0.1"), listener.port(), domain::ConnectionSecurity::ssl}, options)),
                 core::TimeoutError);
    const auto elapsed = std::chrono::milliseconds(clock.elapsed());
    // This second accept takes the client's own queued connection, which shows the TCP connect did
    // happen.
    EXPECT_TRUE(listener.freePlace()) << "the client did connect on its retry";
    // A limit restarted at the TCP connect would end near 1 s + 1.5 s = 2.5 s, past the 2.2 s
    // allowed.
    EXPECT_LT(elapsed, 2200ms) << "one limit of 1.5 s, with room for a busy machine";
}

}  // namespace

// Expunges reach the caller whenever they come: in IDLE, in a command's answer, and between commands when
// nothing is running. Dropping one would leave a deleted message on the client for good.
TEST(ImapConnectionWireTest, ExpungesAreRaisedDuringIdleCommandsAndBetweenThem) {
    // Two removals arrive during IDLE: VANISHED 3:4 and 2 EXPUNGE. VANISHED (EARLIER) 9 comes
    // after DONE and before the tagged OK. VANISHED 12,14 follows A3's OK while nothing is
    // running, and A4 is the last command.
    ScriptedServer server(kLogin + QStringLiteral(R"(
        C: A2 IDLE
        S: + idling
        S: * VANISHED 3:4
        S: * 2 EXPUNGE
        C: DONE
        S: * VANISHED (EARLIER) 9
        S: A2 OK idle done
        C: A3 NOOP
        S: A3 OK fine
        S: * VANISHED 12,14
        C: A4 NOOP
        S: A4 OK fine
    )"),
                          {ScriptedServer::Tls::implicit});
    const auto account = scriptedAccount(server);
    auto connection = test::await(scriptedConnector().connect(account.incoming, account.email, QStringLiteral("pw")));
    QList<QByteArray> seen;
    // Each range is written as "first:last", so the single UID 9 shows as "9:9" and the set 12,14
    // as "12:12 14:14". An earlier-tagged notice gets the prefix "earlier".
    QObject::connect(connection.get(), &imap::Connection::vanishedReceived, [&](const imap::VanishedData &v) {
        QByteArray text = v.earlier ? "earlier " : "";
        for (const auto &range : v.uids.ranges()) {
            text += QByteArray::number(range.first) + ":" + QByteArray::number(range.last) + " ";
        }
        seen.append(text.trimmed());
    });
    QObject::connect(connection.get(), &imap::Connection::expungeReceived,
                     [&](quint32 sequence) { seen.append("expunge " + QByteArray::number(sequence)); });

    test::await(connection->idle());
    // Both removals sent during IDLE must be raised before DONE is sent.
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }));
    const auto idle = test::await(connection->done());
    // The two VanishedData replies to IDLE, 3:4 and (EARLIER) 9, also stay in its result. The
    // EXPUNGE is not VanishedData and is not counted.
    EXPECT_EQ(std::count_if(idle.untagged.begin(), idle.untagged.end(),
                            [](const auto &r) { return std::holds_alternative<imap::VanishedData>(r); }),
              2)
        << "kept in the IDLE's result as well";
    test::await(connection->execute(imap::Command("NOOP")));
    // After A3 the list holds three entries. The fourth arrives with no command running and must
    // still be raised.
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 4; })) << "nothing was running when it came";
    // A4 takes up the rest of the script before the order is checked.
    test::await(connection->execute(imap::Command("NOOP")));
    EXPECT_EQ(seen, (QList<QByteArray>{"3:4", "expunge 2", "earlier 9:9", "12:12 14:14"}));
    connection->close();
    EXPECT_TRUE(server.waitFinished());
}
