/*
 * A loopback TLS proxy: a QTcpServer that creates one Link per accepted connection, each ending
 * the client's TLS with the stack's certificate and opening its own TLS connection to the real
 * server. Both directions pass through a Splitter that cuts bytes into lines and, for IMAP,
 * announced literals, so only client command lines are checked against the plan. A matching
 * command claims a firing from the proxy, which caps firings at the plan's times across
 * connections, then sets per-link state changing how later bytes are forwarded.
 */
#include "support/fault_proxy.h"

#include "support/mail_stack.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <sys/socket.h>

#include <deque>
#include <optional>
#include <stdexcept>

namespace qm::test {

namespace {

// Splits a byte stream into lines and, for IMAP, the literals that lines announce at their end.
class Splitter {
public:
    explicit Splitter(bool literals) : m_literals(literals) {}

    struct Piece {
        QByteArray bytes;
        bool literal = false;
        qsizetype announced = 0;  // a line that ends in {N}: the N bytes that follow
    };

    void feed(const QByteArray &bytes) { m_buffer += bytes; }
    bool inLiteral() const { return m_literalLeft > 0; }

    // While a literal is owed, returns whatever literal bytes have arrived, possibly in several
    // pieces; otherwise only whole lines, newline included. Example: after 'A1 APPEND INBOX
    // {10}\r\n', four buffered bytes come back as a 4-byte literal piece and six are still owed.
    std::optional<Piece> next() {
        if (m_buffer.isEmpty()) {
            return std::nullopt;
        }
        if (m_literalLeft > 0) {
            const qsizetype take = std::min(m_literalLeft, m_buffer.size());
            Piece piece{m_buffer.left(take), true, 0};
            m_buffer.remove(0, take);
            m_literalLeft -= take;
            return piece;
        }
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0) {
            return std::nullopt;
        }
        Piece piece{m_buffer.left(end + 1), false, 0};
        m_buffer.remove(0, end + 1);
        if (m_literals) {
            piece.announced = announcedLiteral(piece.bytes);
            m_literalLeft = piece.announced;
        }
        return piece;
    }

private:
    // Reads N from a trailing {N} or {N+}; anything that does not parse gives 0, so the line
    // counts as announcing no literal. Example: 'A1 APPEND INBOX {123+}' yields digits '123+',
    // which lose the plus and parse to 123.
    static qsizetype announcedLiteral(const QByteArray &line) {
        QByteArray text = line.trimmed();
        if (!text.endsWith('}')) {
            return 0;
        }
        const qsizetype open = text.lastIndexOf('{');
        if (open < 0) {
            return 0;
        }
        QByteArray digits = text.mid(open + 1, text.size() - open - 2);
        if (digits.endsWith('+')) {
            digits.chop(1);
        }
        bool ok = false;
        const qsizetype size = digits.toLongLong(&ok);
        return ok ? size : 0;
    }

    bool m_literals;
    QByteArray m_buffer;
    qsizetype m_literalLeft = 0;
};

QString stackFile(const QString &name) {
    return MailStack::shared().dir() + QStringLiteral("/tls/") + name;
}

QSslKey stackKey() {
    QFile file(stackFile(QStringLiteral("server.key")));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("fault proxy: cannot read the stack's key");
    }
    QSslKey key(file.readAll(), QSsl::Ec);
    if (key.isNull()) {
        throw std::runtime_error("fault proxy: unreadable key");
    }
    return key;
}

// A reset rather than an orderly close, as a dropped connection looks.
void resetSocket(QSslSocket *socket) {
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor >= 0) {
        // SO_LINGER on with a zero timeout makes the following close send a reset instead of an
        // orderly shutdown.
        const linger hard{1, 0};
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    socket->abort();
}

}  // namespace

// Both sockets are Qt children of the link and are deleted with it; the link itself lives until
// the proxy is destroyed.
class FaultProxy::Link : public QObject {
public:
    Link(FaultProxy &proxy, qintptr descriptor)
        : m_proxy(proxy),
          m_client(new QSslSocket(this)),
          m_upstream(new QSslSocket(this)),
          m_fromClient(proxy.m_protocol == Protocol::imap),
          m_fromServer(proxy.m_protocol == Protocol::imap) {
        auto &stack = MailStack::shared();
        m_client->setSocketDescriptor(descriptor);
        // The client is shown the stack's own certificate and key; the proxy neither asks for nor
        // checks a client certificate.
        m_client->setLocalCertificate(QSslCertificate::fromPath(stackFile(QStringLiteral("server.crt"))).value(0));
        m_client->setPrivateKey(stackKey());
        m_client->setPeerVerifyMode(QSslSocket::VerifyNone);
        m_upstream->setSslConfiguration(stack.sslConfiguration());

        connect(m_client, &QSslSocket::readyRead, this, [this] { fromClient(); });
        connect(m_upstream, &QSslSocket::readyRead, this, [this] { fromServer(); });
        connect(m_client, &QSslSocket::disconnected, this, [this] { closeSide(m_upstream); });
        connect(m_upstream, &QSslSocket::disconnected, this, [this] {
            fromServer();
            closeSide(m_client);
        });
        m_client->startServerEncryption();
        const QString host =
            proxy.m_protocol == Protocol::imap ? MailStack::shared().imapHost() : MailStack::shared().smtpHost();
        // Written data waits in the socket until its handshake is done.
        m_upstream->connectToHostEncrypted(host, proxy.m_upstreamPort);
    }

    // Stalling stops both read loops, makes flush drop queued chunks and makes closeSide ignore
    // closes, so nothing moves and nothing is closed.
    void blackhole() { m_stalled = true; }

private:
    // What to do with the server line answering the faulted command: its tagged line for IMAP, the
    // next line for SMTP.
    enum class Answer { none, reset, garbage, cut };

    // Chunks waiting to go one way, each with the deadline after which it may be written;
    // closeAfter defers a close until the queue drains.
    struct Queue {
        std::deque<std::pair<QDeadlineTimer, QByteArray>> chunks;
        QTimer timer;
        bool closeAfter = false;
    };

    bool imap() const { return m_proxy.m_protocol == Protocol::imap; }

    void fromClient() {
        m_fromClient.feed(m_client->readAll());
        while (!m_dead && !m_stalled) {
            auto piece = m_fromClient.next();
            if (!piece) {
                return;
            }
            if (piece->literal) {
                clientLiteral(piece->bytes);
                if (!m_fromClient.inLiteral()) {
                    // The line after a literal continues the same command.
                    m_continuation = true;
                }
                continue;
            }
            clientLine(*piece);
        }
    }

    void clientLiteral(const QByteArray &bytes) {
        // A cut on the client's own literal forwards only its first half, then resets both sides;
        // m_cutLeft of -1 means no cut is armed.
        if (m_cutLeft >= 0 && m_cutClient) {
            const qsizetype take = std::min(m_cutLeft, bytes.size());
            toServer(bytes.left(take));
            m_cutLeft -= take;
            if (m_cutLeft == 0) {
                reset();
            }
            return;
        }
        toServer(bytes);
    }

    void clientLine(const Splitter::Piece &piece) {
        const QByteArray &line = piece.bytes;
        // A line is a command unless it continues a literal; in SMTP data mode only the lone dot
        // line counts, and it ends data mode.
        bool command = !m_continuation;
        m_continuation = false;
        if (!imap() && m_smtpData) {
            command = line == ".\r\n" || line == ".\n";
            m_smtpData = !command;
        }
        // claimFault is asked only after a match, so fired() counts real firings and stops at the
        // plan's times.
        if (!command || !matches(line) || !m_proxy.claimFault()) {
            toServer(line);
            return;
        }
        m_tag = line.left(line.indexOf(' '));
        switch (m_proxy.m_plan.kind) {
            case Fault::none:
                toServer(line);
                return;
            case Fault::resetBefore:
                reset();
                return;
            case Fault::resetAfter:
                m_answer = Answer::reset;
                break;
            case Fault::stall:
                toServer(line);
                m_stalled = true;
                return;
            case Fault::garbage:
                m_answer = Answer::garbage;
                break;
            case Fault::cutLiteral:
                // Example: a line announcing {1000} is forwarded, then 500 literal bytes, then
                // both sides reset. Without a client literal, the first literal of the server's
                // reply is cut instead.
                if (piece.announced > 0) {
                    m_cutClient = true;
                    m_cutLeft = piece.announced / 2;
                } else {
                    m_answer = Answer::cut;
                }
                break;
            case Fault::delay:
                m_delaying = true;
                break;
        }
        toServer(line);
        // An announced size of 1 halves to 0, so the reset follows the line before any literal
        // byte goes out.
        if (m_cutClient && m_cutLeft == 0) {
            reset();
        }
    }

    // Every command line is counted, even when nothing matches, so a line-based plan counts from
    // the connection's first command. Name matching strips the line end and, for IMAP, the tag,
    // then needs the name as a case-insensitive prefix followed by the end, a space or a colon, so
    // "MAIL FROM" matches "MAIL FROM:<a@b>".
    bool matches(const QByteArray &line) {
        ++m_commandLines;
        const FaultPlan &plan = m_proxy.m_plan;
        if (plan.kind == Fault::none) {
            return false;
        }
        if (plan.line > 0) {
            return m_commandLines == plan.line;
        }
        QByteArray rest = line;
        while (rest.endsWith('\n') || rest.endsWith('\r')) {
            rest.chop(1);
        }
        if (imap()) {
            const qsizetype space = rest.indexOf(' ');
            if (space >= 0) {
                rest = rest.mid(space + 1);
            }
        }
        const QByteArray &name = plan.command;
        if (rest.size() < name.size() || qstrnicmp(rest.constData(), name.constData(), name.size()) != 0) {
            return false;
        }
        if (rest.size() > name.size() && rest[name.size()] != ' ' && rest[name.size()] != ':') {
            return false;
        }
        // Example: with occurrence 2, the first matching FETCH only raises m_nameMatches to 1; the
        // second returns true, and later ones never do.
        return ++m_nameMatches == plan.occurrence;
    }

    void fromServer() {
        m_fromServer.feed(m_upstream->readAll());
        while (!m_dead && !m_stalled) {
            auto piece = m_fromServer.next();
            if (!piece) {
                return;
            }
            if (piece->literal) {
                serverLiteral(piece->bytes);
            } else {
                serverLine(*piece);
            }
        }
    }

    void serverLiteral(const QByteArray &bytes) {
        if (m_cutLeft >= 0 && !m_cutClient) {
            const qsizetype take = std::min(m_cutLeft, bytes.size());
            toClient(bytes.left(take));
            m_cutLeft -= take;
            if (m_cutLeft == 0) {
                reset();
            }
            return;
        }
        toClient(bytes);
    }

    void serverLine(const Splitter::Piece &piece) {
        const QByteArray &line = piece.bytes;
        const bool answer = imap() ? line.startsWith(m_tag + ' ') : true;
        // For a cut on the answer, the first server line announcing a literal goes out whole, and
        // its literal is then cut at half as in the client case.
        if (m_answer == Answer::cut && piece.announced > 0) {
            m_answer = Answer::none;
            m_cutLeft = piece.announced / 2;
            toClient(line);
            return;
        }
        if (m_answer != Answer::none && answer) {
            const Answer what = std::exchange(m_answer, Answer::none);
            if (what == Answer::reset) {
                reset();
                return;
            }
            if (what == Answer::garbage) {
                // Nothing a client can read: not a tag, not a reply code.
                toClient(QByteArrayLiteral(")( \x01garbage{\r\n"));
                return;
            }
        }
        // A 354 reply starts message data, during which client lines are not commands until the
        // lone dot.
        if (!imap() && line.startsWith("354")) {
            m_smtpData = true;
        }
        toClient(line);
    }

    void toServer(const QByteArray &bytes) { send(m_upstream, m_toServer, bytes); }
    void toClient(const QByteArray &bytes) { send(m_client, m_toClient, bytes); }

    void send(QSslSocket *socket, Queue &queue, const QByteArray &bytes) {
        // Writes go straight out only when not delaying and nothing is queued, so no chunk
        // overtakes earlier held-back bytes.
        if (!m_delaying && queue.chunks.empty()) {
            socket->write(bytes);
            return;
        }
        // Each chunk's deadline starts when it is queued: with a 200 ms delay, two chunks 50 ms
        // apart also leave 50 ms apart.
        queue.chunks.emplace_back(QDeadlineTimer(m_proxy.m_plan.delay), bytes);
        if (!queue.timer.isActive()) {
            queue.timer.setSingleShot(true);
            // The single-shot connection is dropped after one call, so each timer start runs flush
            // once; flush reconnects and restarts while chunks remain.
            queue.timer.callOnTimeout(
                this, [this, socket, &queue] { flush(socket, queue); }, Qt::SingleShotConnection);
            queue.timer.start(int(std::max<qint64>(0, queue.chunks.front().first.remainingTime())));
        }
    }

    void flush(QSslSocket *socket, Queue &queue) {
        // Only chunks past their deadline leave; after a reset or stall they are dropped instead
        // of written.
        while (!queue.chunks.empty() && queue.chunks.front().first.hasExpired()) {
            if (!m_dead && !m_stalled) {
                socket->write(queue.chunks.front().second);
            }
            queue.chunks.pop_front();
        }
        if (!queue.chunks.empty()) {
            queue.timer.callOnTimeout(
                this, [this, socket, &queue] { flush(socket, queue); }, Qt::SingleShotConnection);
            queue.timer.start(int(std::max<qint64>(0, queue.chunks.front().first.remainingTime())));
        } else if (queue.closeAfter) {
            socket->disconnectFromHost();
        }
    }

    // One side closed: the other follows once what is on its way to it has gone out.
    void closeSide(QSslSocket *socket) {
        // After a reset or stall the other side is left exactly as it is.
        if (m_dead || m_stalled) {
            return;
        }
        Queue &queue = socket == m_client ? m_toClient : m_toServer;
        if (queue.chunks.empty()) {
            socket->disconnectFromHost();
        } else {
            queue.closeAfter = true;
        }
    }

    // Runs once per link; m_dead then stops both read loops and queued writes.
    void reset() {
        if (m_dead) {
            return;
        }
        m_dead = true;
        resetSocket(m_client);
        resetSocket(m_upstream);
    }

    FaultProxy &m_proxy;
    QSslSocket *m_client;
    QSslSocket *m_upstream;
    Splitter m_fromClient;
    Splitter m_fromServer;
    Queue m_toServer;
    Queue m_toClient;
    int m_commandLines = 0;
    int m_nameMatches = 0;
    bool m_continuation = false;
    bool m_smtpData = false;
    QByteArray m_tag;
    Answer m_answer = Answer::none;
    bool m_cutClient = false;
    qsizetype m_cutLeft = -1;
    bool m_delaying = false;
    bool m_stalled = false;
    bool m_dead = false;
};

FaultProxy::FaultProxy(Protocol protocol, FaultPlan plan) : m_protocol(protocol), m_plan(std::move(plan)) {
    auto &stack = MailStack::shared();
    m_upstreamPort = protocol == Protocol::imap ? stack.imapTlsPort() : stack.smtpTlsPort();
    // Both protocols listen on the stack's IMAP host at port 0, so the system picks a free port,
    // which port() reports.
    if (!listen(QHostAddress(stack.imapHost()), 0)) {
        throw std::runtime_error("fault proxy: cannot listen");
    }
}

FaultProxy::~FaultProxy() = default;

void FaultProxy::setPlan(FaultPlan plan) {
    m_plan = std::move(plan);
    // Resetting the count lets the new plan fire its full times again.
    m_fired = 0;
}

QString FaultProxy::host() const {
    return MailStack::shared().imapHost();
}

void FaultProxy::blackhole() {
    for (auto &link : m_links) {
        link->blackhole();
    }
}

bool FaultProxy::claimFault() {
    if (m_fired >= m_plan.times) {
        return false;
    }
    ++m_fired;
    return true;
}

void FaultProxy::incomingConnection(qintptr descriptor) {
    ++m_connections;
    // Links are never removed, so blackhole reaches every link ever accepted, closed ones
    // included.
    m_links.push_back(std::make_unique<Link>(*this, descriptor));
}

}  // namespace qm::test
