/*
 * Checks a mail endpoint without sending credentials. probeServer builds a Probe that owns a
 * QSslSocket and a SocketWake. run() then connects, completes an implicit TLS handshake or a
 * STARTTLS upgrade, reads the greeting, and hangs up. Every socket signal funnels into activity(),
 * which posts a wake. waitFor() re-tests a ready predicate after each wake until it holds, a
 * socket error or certificate refusal is recorded, or the deadline passes. readReply() keeps
 * unread bytes in m_buffer across calls, so askForTls() can see anything the server sent after its
 * go-ahead.
 */
#include "data/discovery/server_probe.h"
#include "data/net/socket_wake.h"

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qm::data::discovery {

namespace {

using domain::ConnectionSecurity;

// Limit on buffered bytes with no complete reply; past it readReply hands back what came, so a
// chatty non-mail service ends the wait instead of filling memory until the deadline.
constexpr qsizetype kMaxGreetingBytes = 16 * 1024;

// Result of waitFor: ready when the predicate held, failed on a recorded socket error or refused
// certificate, timedOut when the deadline passed first.
enum class Wait { ready, failed, timedOut };

// One socket whose waits resume on its activity or at a deadline. At most one wake is posted, and only while a
// wait is suspended, so a signal that fires twice never resumes a finished wait.
class Probe : public QObject {
public:
    // Peer verification is forced on the caller's configuration, so a looser setting passed in
    // still checks the certificate against the host.
    explicit Probe(const QSslConfiguration &tls) : m_socket(new QSslSocket(this)), m_wake(new net::SocketWake(this)) {
        QSslConfiguration config = tls;
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_socket->setSslConfiguration(config);
        const auto wake = [this] { activity(); };
        connect(m_socket, &QSslSocket::connected, this, wake);
        connect(m_socket, &QSslSocket::encrypted, this, wake);
        connect(m_socket, &QSslSocket::disconnected, this, wake);
        connect(m_socket, &QSslSocket::readyRead, this, wake);
        // Any TLS error marks the certificate as refused; the errors are not ignored, so the
        // handshake does not complete and handshakeFailure reports certificateInvalid.
        connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &) {
            m_certificateRefused = true;
            activity();
        });
        // Only the first error is kept, so a later error from the same failure cannot replace the
        // cause that connectFailure maps.
        connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (!m_error) {
                m_error = error;
            }
            activity();
        });
    }
    // Detaching first keeps abort() from emitting signals that would post a wake into a probe
    // being destroyed.
    ~Probe() override {
        m_socket->disconnect(this);
        m_socket->abort();
    }

    QCoro::Task<ProbeResult> run(domain::ServerEndpoint endpoint, MailProtocol protocol,
                                 std::chrono::milliseconds limit) {
        const bool implicitTls = endpoint.security == ConnectionSecurity::ssl;
        if (implicitTls) {
            m_socket->connectToHostEncrypted(endpoint.host, quint16(endpoint.port));
        } else {
            m_socket->connectToHost(endpoint.host, quint16(endpoint.port));
        }
        Wait wait = co_await waitFor([this] { return m_socket->state() == QAbstractSocket::ConnectedState; }, limit);
        if (wait != Wait::ready) {
            co_return connectFailure(wait);
        }
        if (implicitTls) {
            wait = co_await waitFor([this] { return m_socket->isEncrypted(); }, limit);
            if (wait != Wait::ready) {
                co_return handshakeFailure();
            }
        }
        const std::optional<QByteArray> greeting = co_await readReply(protocol, limit);
        if (!greeting) {
            // A plain connection to a TLS port waits for our handshake and never greets.
            co_return implicitTls ? ProbeResult::unreachable : ProbeResult::securityMismatch;
        }
        if (!isGreeting(protocol, *greeting)) {
            // The greeting is neither a text line of this protocol nor a match for the expected
            // service; a TLS record here means the port wants TLS from the start.
            co_return looksLikeTls(*greeting) ? ProbeResult::securityMismatch : ProbeResult::wrongService;
        }
        if (!implicitTls) {
            const bool upgraded = co_await askForTls(protocol, limit);
            if (!upgraded) {
                co_return ProbeResult::securityMismatch;
            }
            m_socket->startClientEncryption();
            wait = co_await waitFor([this] { return m_socket->isEncrypted(); }, limit);
            if (wait != Wait::ready) {
                co_return handshakeFailure();
            }
        }
        // Sent without waiting for an answer, since seeing TLS work was the whole check.
        m_socket->write(protocol == MailProtocol::imap ? "q9 LOGOUT\r\n" : "QUIT\r\n");
        m_socket->disconnectFromHost();
        co_return ProbeResult::secure;
    }

private:
    void activity() { m_wake->post(); }

    // The predicate is tested before any wait, so data already buffered returns at once; the
    // deadline spans the whole wait, so with a 10 s limit and a fruitless wake at 4 s the next
    // wait gets about 6 s.
    QCoro::Task<Wait> waitFor(std::function<bool()> ready, std::chrono::milliseconds limit) {
        QDeadlineTimer deadline(limit);
        while (!ready()) {
            if (m_error || m_certificateRefused) {
                co_return Wait::failed;
            }
            const auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
            if (deadline.hasExpired() || remaining.count() <= 0) {
                co_return Wait::timedOut;
            }
            co_await m_wake->wait(remaining);
        }
        co_return Wait::ready;
    }

    // One complete greeting or reply: a single line for IMAP, all continuation lines ("250-") for SMTP.
    QCoro::Task<std::optional<QByteArray>> readReply(MailProtocol protocol, std::chrono::milliseconds limit) {
        std::optional<QByteArray> reply;
        // Used as waitFor's predicate: each wake drains the socket into m_buffer and scans for a
        // finished reply, which is captured into `reply` by reference.
        const auto complete = [&] {
            m_buffer.append(m_socket->readAll());
            qsizetype start = 0;
            // An SMTP line with '-' as its fourth byte continues the reply, so "250-SIZE" then
            // "250 HELP" yields "250 HELP"; only consumed lines are removed, leaving later bytes
            // for the next read.
            for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n', start)) {
                const QByteArray line = m_buffer.mid(start, end - start).trimmed();
                start = end + 1;
                const bool more = protocol == MailProtocol::smtp && line.size() > 3 && line[3] == '-';
                if (!more) {
                    reply = line;
                    m_buffer.remove(0, start);
                    return true;
                }
            }
            // Something that is not a line-based mail protocol: hand back what came.
            if (m_buffer.size() > kMaxGreetingBytes || looksLikeTls(m_buffer)) {
                reply = m_buffer;
                return true;
            }
            return false;
        };
        const Wait wait = co_await waitFor(complete, limit);
        co_return wait == Wait::ready ? reply : std::nullopt;
    }

    // IMAP may send untagged lines first, so lines are read until one carries the q1 tag; bytes
    // still buffered after the OK would have arrived unencrypted and fail the upgrade.
    QCoro::Task<bool> askForTls(MailProtocol protocol, std::chrono::milliseconds limit) {
        if (protocol == MailProtocol::imap) {
            m_socket->write("q1 STARTTLS\r\n");
            for (;;) {
                const std::optional<QByteArray> line = co_await readReply(protocol, limit);
                if (!line) {
                    co_return false;
                }
                if (line->startsWith("q1 ")) {
                    co_return line->startsWith("q1 OK") && m_buffer.isEmpty();
                }
            }
        }
        m_socket->write("EHLO mail-client.quillmar.app\r\n");
        const std::optional<QByteArray> hello = co_await readReply(protocol, limit);
        if (!hello || !hello->startsWith("250")) {
            co_return false;
        }
        m_socket->write("STARTTLS\r\n");
        const std::optional<QByteArray> go = co_await readReply(protocol, limit);
        // Bytes after the go-ahead would be read as if they had come over TLS.
        co_return go && go->startsWith("220") && m_buffer.isEmpty() && m_socket->bytesAvailable() == 0;
    }

    // Timeouts, and failures with no socket error recorded, count as unreachable; only a failed
    // name lookup and a refused connection get their own results.
    ProbeResult connectFailure(Wait wait) const {
        if (wait == Wait::timedOut || !m_error) {
            return ProbeResult::unreachable;
        }
        switch (*m_error) {
            case QAbstractSocket::HostNotFoundError:
                return ProbeResult::hostNotFound;
            case QAbstractSocket::ConnectionRefusedError:
                return ProbeResult::refused;
            default:
                return ProbeResult::unreachable;
        }
    }

    ProbeResult handshakeFailure() const {
        return m_certificateRefused ? ProbeResult::certificateInvalid : ProbeResult::securityMismatch;
    }

    static bool isGreeting(MailProtocol protocol, const QByteArray &line) {
        if (protocol == MailProtocol::imap) {
            return line.startsWith("* OK") || line.startsWith("* PREAUTH");
        }
        return line.startsWith("220");
    }

    // A TLS record (handshake or alert) where a text greeting was expected.
    static bool looksLikeTls(const QByteArray &bytes) {
        return !bytes.isEmpty() && (bytes[0] == '\x16' || bytes[0] == '\x15');
    }

    QSslSocket *m_socket;
    net::SocketWake *m_wake;
    std::optional<QAbstractSocket::SocketError> m_error;
    bool m_certificateRefused = false;
    QByteArray m_buffer;
};

}  // namespace

// The probe lives in this coroutine frame until run finishes, then its destructor aborts the
// socket.
QCoro::Task<ProbeResult> probeServer(domain::ServerEndpoint endpoint, MailProtocol protocol, ProbeSettings settings) {
    auto probe = std::make_unique<Probe>(settings.tls);
    auto running = probe->run(std::move(endpoint), protocol, settings.stepTimeout);
    co_return co_await std::move(running);
}

}  // namespace qm::data::discovery
