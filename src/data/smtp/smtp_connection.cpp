/*
 * Runs one QSslSocket as awaitable SMTP steps. Socket signals only record the first failure and
 * write progress, then post a wake. Each step then goes through waitFor, which re-checks its
 * condition after every wake until a deadline. takeIncoming moves received bytes into m_buffer,
 * takeLine cuts them into lines, and readReply feeds those lines to an SmtpReplyReader. m_failure
 * is never cleared, so once set, every later wait whose condition is not already met rethrows it.
 */
#include "data/smtp/smtp_connection.h"

#include "core/errors/errors.h"
#include "data/mail/socket_keep_alive.h"
#include "data/net/socket_wake.h"

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTimer>

#include <utility>

namespace qm::data::smtp {

namespace {

// A server line is at most 512 bytes (RFC 5321 4.5.3.1.5); allow generous slack, never unbounded memory.
constexpr qsizetype kMaxLineBytes = 16 * 1024;

}  // namespace

SmtpConnection::SmtpConnection(const QSslConfiguration &tls, QObject *parent)
    : QObject(parent), m_socket(new QSslSocket(this)), m_wake(new net::SocketWake(this)) {
    QSslConfiguration config = tls;
    // The caller chooses whom to trust, never whether to check.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(config);

    const auto wake = [this] { activity(); };
    const auto wrote = [this] {
        m_wrote = true;
        activity();
    };
    connect(m_socket, &QSslSocket::connected, this, wake);
    connect(m_socket, &QSslSocket::encrypted, this, wake);
    connect(m_socket, &QSslSocket::readyRead, this, wake);
    // Either kind of write progress sets m_wrote, which lets flush and readReply restart their
    // deadline.
    connect(m_socket, &QSslSocket::bytesWritten, this, wrote);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, wrote);
    // Only the first failure is kept: a disconnect that follows a socket error leaves the error's
    // message in place.
    connect(m_socket, &QSslSocket::disconnected, this, [this] {
        if (!m_failure) {
            m_failure = std::make_exception_ptr(core::IoError(QStringLiteral("SMTP connection closed")));
        }
        activity();
    });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (!m_failure) {
            const QString what = error == QAbstractSocket::SslHandshakeFailedError
                                     ? QStringLiteral("SMTP TLS handshake failed")
                                     : QStringLiteral("SMTP socket error %1").arg(int(error));
            m_failure = std::make_exception_ptr(core::IoError(what));
        }
        activity();
    });
}

// abort() can make the socket emit signals whose handlers post through m_wake; forget() is called
// on it first.
SmtpConnection::~SmtpConnection() {
    m_wake->forget();
    abort();
}

void SmtpConnection::activity() {
    m_wake->post();
}

// writesExtend is false here, so the limit covers connect and handshake as one fixed span.
QCoro::Task<> SmtpConnection::open(QString host, quint16 port, bool implicitTls, std::chrono::milliseconds limit) {
    if (implicitTls) {
        m_socket->connectToHostEncrypted(host, port);
        co_await waitFor([this] { return m_socket->isEncrypted(); }, limit, false, "SMTP connect");
    } else {
        m_socket->connectToHost(host, port);
        co_await waitFor([this] { return m_socket->state() == QAbstractSocket::ConnectedState; }, limit, false,
                         "SMTP connect");
    }
    // A large upload may wait long on a server's verdict: a link that dies meanwhile must fail the socket.
    mail::enableKeepAlive(*m_socket);
}

QCoro::Task<> SmtpConnection::startTls(std::chrono::milliseconds limit) {
    // Bytes still in the socket are pulled in first, so a leftover is caught whether or not it was
    // already buffered.
    takeIncoming();
    if (!m_buffer.isEmpty()) {
        throw core::ProtocolError(QStringLiteral("SMTP data before the TLS handshake"));
    }
    m_socket->startClientEncryption();
    co_await waitFor([this] { return m_socket->isEncrypted(); }, limit, false, "SMTP TLS handshake");
}

void SmtpConnection::sendLine(const QByteArray &line) {
    sendRaw(line + "\r\n");
}

void SmtpConnection::sendRaw(const QByteArray &bytes) {
    m_socket->write(bytes);
}

QCoro::Task<> SmtpConnection::flush(std::chrono::milliseconds limit) {
    co_await waitFor([this] { return m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0; }, limit,
                     true, "SMTP upload");
}

// Each call uses a fresh reader. complete drains the socket and feeds lines until one reply
// finishes; lines after it stay in m_buffer for the next call. A ProtocolError from takeLine or
// addLine leaves through waitFor. waitFor returns only once complete is true, so *reply is always
// set.
QCoro::Task<SmtpReply> SmtpConnection::readReply(std::chrono::milliseconds limit) {
    SmtpReplyReader reader;
    std::optional<SmtpReply> reply;
    const auto complete = [&] {
        takeIncoming();
        QByteArray line;
        while (!reply && takeLine(line)) {
            reply = reader.addLine(line);
        }
        return reply.has_value();
    };
    co_await waitFor(complete, limit, true, "SMTP reply");
    co_return std::move(*reply);
}

QCoro::Task<> SmtpConnection::close(std::chrono::milliseconds limit) {
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        co_return;
    }
    // When the server closes, the disconnected handler sets m_failure. waitFor checks the
    // unconnected state first, so a clean close still returns normally; only a time-out or error
    // is swallowed below.
    m_socket->disconnectFromHost();
    try {
        co_await waitFor([this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, limit, false,
                         "SMTP close");
    } catch (const core::Error &) {
        // Closing is best effort: the socket is shut below either way.
    }
    abort();
}

void SmtpConnection::abort() {
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->abort();
    }
}

void SmtpConnection::takeIncoming() {
    if (m_socket->bytesAvailable() > 0) {
        m_buffer.append(m_socket->readAll());
    }
}

// Cuts one line at LF and strips a trailing CR, so "250 OK\r\n" gives "250 OK". Without a LF, more
// than 16 KiB of buffered data is a ProtocolError.
bool SmtpConnection::takeLine(QByteArray &line) {
    const qsizetype end = m_buffer.indexOf('\n');
    if (end < 0) {
        if (m_buffer.size() > kMaxLineBytes) {
            throw core::ProtocolError(QStringLiteral("SMTP reply line too long"));
        }
        return false;
    }
    line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return true;
}

QCoro::Task<> SmtpConnection::waitFor(std::function<bool()> ready, std::chrono::milliseconds limit, bool writesExtend,
                                      const char *what) {
    QDeadlineTimer deadline(limit);
    // Cleared on entry, so only writes made during this wait extend its deadline.
    m_wrote = false;
    // Conditions are checked before failures: a reply that arrived just before the server closed counts.
    while (!ready()) {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        // Each write progress restores the full limit: an upload moving every few seconds never
        // runs out of time.
        if (writesExtend && m_wrote) {
            m_wrote = false;
            deadline.setRemainingTime(limit);
        }
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        // The remainder is rounded down to milliseconds; below one millisecond counts as expired,
        // which keeps wait() from getting zero.
        if (deadline.hasExpired() || remaining.count() <= 0) {
            throw core::TimeoutError(QString::fromLatin1(what) + QStringLiteral(" timed out"));
        }
        // Bounded by the remaining time, so the deadline is re-checked even when no wake is
        // posted.
        co_await m_wake->wait(remaining);
    }
}

}  // namespace qm::data::smtp
