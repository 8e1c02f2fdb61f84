#pragma once

// A fake line-based server (SMTP, IMAP) that plays a scenario and checks what the client says. It listens
// on a free loopback port; each accepted connection plays the next scenario.
//
//   ScriptedServer server(R"(
//       S: 220 ready
//       C: EHLO mail-client.example
//       C~ AUTH PLAIN .+
//       S: 535 no
//       X
//   )");
//   ... let the client talk to server.host():server.port() ...
//   EXPECT_TRUE(server.waitFinished());
//
// Steps, one per line (leading blanks and "#" comment lines are ignored):
//   S: text      send text + CRLF
//   C: text      the next client line must be exactly text
//   C~ regex     the next client line must match the regular expression as a whole
//   C* text      take client lines up to and including one equal to text (a DATA block); see blocks()
//   W: ms        pause; client lines received meanwhile are checked by the following steps
//   TLS          start server-side TLS now (after "S: 220 go ahead" of a STARTTLS)
//   X            close the connection
// A client line that does not match fails the test at once (ADD_FAILURE) and drops the connection; so does a
// line the client sends after the script's last step, or a line not ended by CRLF. The TLS certificate is
// issued by a throw-away CA made once per test program: clients trust it through clientConfiguration().

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace qm::test {

class ScriptedServer : public QTcpServer {
public:
    enum class Tls { none, implicit };
    struct Options {
        Tls tls = Tls::none;
        std::chrono::milliseconds stepTimeout{10'000};  // how long a C: step waits for the client
    };

    explicit ScriptedServer(const QString &script, Options options);
    explicit ScriptedServer(const QString &script) : ScriptedServer(script, Options{}) {}
    ~ScriptedServer() override;

    // The scenario of the next connection after those already given.
    void addScript(const QString &script);

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return serverPort(); }

    // Every scenario was played to its end and each of those connections is closed; failures recorded so far.
    ::testing::AssertionResult finished() const;
    // Spins the event loop until every scenario ended and its client closed, a failure occurred, or `limit`.
    ::testing::AssertionResult waitFinished(std::chrono::milliseconds limit = std::chrono::seconds{10});

    // Every client line, in order, over all connections (without CRLF).
    const QStringList &received() const { return m_received; }
    // The lines each C* step took (terminator excluded), as raw bytes.
    const QList<QList<QByteArray>> &blocks() const { return m_blocks; }
    int connections() const { return m_connections; }
    const QStringList &failures() const { return m_failures; }

    // TLS settings that trust the test CA and nothing else.
    static QSslConfiguration clientConfiguration();
    static QString caFile();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Step;
    struct Session;
    class Runner;

    void fail(const QString &what);

    Options m_options;
    QList<QList<Step>> m_scripts;
    std::vector<std::unique_ptr<Session>> m_sessions;
    QStringList m_received;
    QList<QList<QByteArray>> m_blocks;
    QStringList m_failures;
    QStringList m_handshakeFailures;
    int m_connections = 0;
};

}  // namespace qm::test
