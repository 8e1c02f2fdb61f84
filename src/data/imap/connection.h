#pragma once

#include "data/imap/command.h"
#include "data/imap/response.h"
#include "data/imap/response_parser.h"
#include "data/net/socket_wake.h"
#include "domain/models/server_endpoint.h"

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace qm::data::imap {

struct ConnectionOptions {
    // One limit, not restarted on the way, for the TCP connect plus (implicit TLS) the handshake; the STARTTLS
    // handshake gets the same limit of its own.
    std::chrono::milliseconds connectTimeout{20'000};
    // Any later wait: the greeting, a command's completion, a continuation. Reset by every byte that arrives.
    std::chrono::milliseconds responseTimeout{60'000};
    // Trust: the system's by default; tests add their own CA.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ParserLimits limits;
};

// What a command brought back: the untagged responses that arrived while it ran, then its completion.
struct CommandResult {
    QList<Response> untagged;
    TaggedResponse tagged;
};

class Connection;

// Connections are QObjects that may still be delivering a signal when their owner lets go: they are deleted on
// the next turn of the event loop.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using ConnectionPtr = std::unique_ptr<Connection, DeleteLater>;

// One IMAP connection: tags commands, sends synchronising literals after the server's "+", reads responses as
// they stream in, and raises new-mail (EXISTS) and connection loss as signals. Every wait has a deadline.
// Failures: IoError (socket, TLS, connection lost), TimeoutError, ImapCommandFailed (a tagged NO or BAD),
// ProtocolError (a response it cannot read; the connection is closed then).
// One command at a time: callers serialise (the session's queue does).
class Connection : public QObject {
    Q_OBJECT
public:
    ~Connection() override;

    // Connects, waits for the greeting and, for STARTTLS endpoints, upgrades before anything else is sent.
    static QCoro::Task<ConnectionPtr> open(domain::ServerEndpoint endpoint, ConnectionOptions options);

    QCoro::Task<CommandResult> execute(Command command);
    // LOGIN with the user name and password as IMAP strings (a literal when the bytes need one).
    QCoro::Task<> login(QString user, QString password);
    // AUTHENTICATE with a bearer token: OAUTHBEARER or XOAUTH2, whichever the server offers (OAUTHBEARER first),
    // with the initial response on the command line where SASL-IR allows. A refused token fails with
    // oauth::InvalidToken once the server's error challenge has been answered; a server offering neither
    // mechanism with ProtocolError.
    QCoro::Task<> authenticateBearer(QString user, QString token);
    // LOGOUT when logged in, then closes. Never fails for network reasons.
    QCoro::Task<> logout();

    // IDLE: returns once the server accepted it; EXISTS and loss arrive as signals meanwhile. done() ends it.
    QCoro::Task<> idle();
    // `timeout` bounds the wait for IDLE's end (the connection's response time-out when none is given).
    QCoro::Task<CommandResult> done(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Closes the socket at once; a waiting command fails with IoError.
    void close();

    bool isUsable() const;
    bool isLoggedIn() const { return m_loggedIn && isUsable(); }
    const QList<QByteArray> &capabilities() const { return m_capabilities; }
    bool hasCapability(QByteArrayView name) const;
    // Bytes over the socket so far (after TLS: what IMAP itself costs), for measurements.
    quint64 bytesReceived() const { return m_bytesReceived; }
    quint64 bytesSent() const { return m_bytesSent; }
    // The greeting's text (with its code's raw bytes), to tell servers apart; empty before it arrived.
    QByteArray greetingText() const;

Q_SIGNALS:
    void existsReceived(quint32 count);
    void expungeReceived(quint32 sequence);
    // Expunged UIDs once QRESYNC is enabled, during any command or between them; also kept in the command's
    // result when one is running.
    void vanishedReceived(const qm::data::imap::VanishedData &vanished);
    // Bytes arrived from the server (any at all: a sign of life during IDLE).
    void received();
    // The connection ended (closed by either side, or failed).
    void lost();

private:
    explicit Connection(ConnectionOptions options);

    struct Pending {
        QByteArray tag;
        CommandResult result;
        bool continued = false;
        bool completed = false;
    };

    // Tags a new command; one at a time.
    Pending *beginCommand();
    // Hands out the completed command's result; a NO or BAD becomes ImapCommandFailed.
    CommandResult finishCommand();
    void throwIfFailed();
    void wake();

    // How a wait's limit runs: restarted by every arrival (a long answer streaming in), or once from the start
    // (connecting and the TLS handshake, whatever happens on the way).
    enum class Deadline { resetByProgress, fixed };
    QCoro::Task<> waitFor(std::function<bool()> condition, std::chrono::milliseconds timeout,
                          Deadline deadline = Deadline::resetByProgress);
    QCoro::Task<> startTls();
    void send(const QByteArray &bytes);
    void onReadyRead();
    void handle(Response response);
    void fail(std::exception_ptr error);

    ConnectionOptions m_options;
    QSslSocket *m_socket;
    ResponseParser m_parser;
    // Waits until something arrives or the state changes; resumed at once (not posted).
    net::SocketWake m_wake;
    std::unique_ptr<Pending> m_pending;
    std::optional<UntaggedStatus> m_greeting;
    QList<QByteArray> m_capabilities;
    std::exception_ptr m_failure;
    quint32 m_nextTag = 1;
    quint64 m_bytesReceived = 0;
    quint64 m_bytesSent = 0;
    bool m_closed = false;
    bool m_timedOut = false;
    bool m_loggedIn = false;
    bool m_idling = false;
};

}  // namespace qm::data::imap
