/*
 * Runs one IMAP conversation over a QSslSocket with coroutines. open connects, waits for the
 * greeting and upgrades with STARTTLS where the endpoint needs it; execute and the login,
 * authenticate, IDLE and logout methods each register a single Pending command, write its bytes
 * and suspend in waitFor. Socket data flows through onReadyRead into the parser and handle, which
 * file each response into the pending result, the capability list, the greeting or a signal, then
 * wake the waiter. Socket errors, disconnects, timeouts and parse errors all go through fail,
 * which keeps the first exception for throwIfFailed to rethrow in every later wait or send.
 */
#include "data/imap/connection.h"

#include "core/errors/errors.h"
#include "data/imap/parse_error.h"
#include "data/mail/socket_keep_alive.h"
#include "data/oauth/bearer.h"

#include <QDeadlineTimer>

#include <utility>

namespace qm::data::imap {

using core::IoError;
using core::TimeoutError;

namespace {

// Builds the message for a failed tagged response from the status word and the code's atom only,
// e.g. "NO [AUTHENTICATIONFAILED]"; any status other than no is written as BAD.
QString describe(const TaggedResponse &tagged) {
    // The server's own text stays out: it may quote what the user typed.
    QString text = tagged.status == RespCond::no ? QStringLiteral("NO") : QStringLiteral("BAD");
    if (tagged.text.code) {
        text += QStringLiteral(" [%1]").arg(QString::fromLatin1(tagged.text.code->atom));
    }
    return text;
}

}  // namespace

// The socket is a child of this object, so Qt deletes it with the connection. The callback given
// to m_wake sets m_timedOut, which waitFor turns into a TimeoutError after a wait.
Connection::Connection(ConnectionOptions options)
    : m_options(std::move(options)),
      m_socket(new QSslSocket(this)),
      m_parser(m_options.limits),
      m_wake(nullptr, [this] { m_timedOut = true; }) {
    m_socket->setSslConfiguration(m_options.ssl);
    // connected and encrypted only wake the waiter; the conditions in open and startTls read the
    // socket state themselves.
    connect(m_socket, &QSslSocket::readyRead, this, &Connection::onReadyRead);
    connect(m_socket, &QSslSocket::connected, this, &Connection::wake);
    connect(m_socket, &QSslSocket::encrypted, this, &Connection::wake);
    // Socket errors and a server-side disconnect both end in fail, so whichever comes first is
    // what waiting coroutines rethrow.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        fail(std::make_exception_ptr(IoError(QStringLiteral("Socket error %1").arg(int(error)))));
    });
    connect(m_socket, &QAbstractSocket::disconnected, this,
            [this] { fail(std::make_exception_ptr(IoError(QStringLiteral("Connection closed by the server")))); });
}

Connection::~Connection() {
    // Cutting the socket's signals first keeps the abort inside close from reaching fail through
    // disconnected or errorOccurred while the object is being destroyed.
    m_socket->disconnect(this);
    close();
}

// Returns only a greeted connection that is either encrypted from the start or upgraded with
// STARTTLS; every failure on the way closes it and rethrows.
QCoro::Task<ConnectionPtr> Connection::open(domain::ServerEndpoint endpoint, ConnectionOptions options) {
    ConnectionPtr connection(new Connection(std::move(options)));
    Connection *self = connection.get();
    try {
        // ssl means TLS from the first byte; any other security value connects in plain text and
        // upgrades after the greeting.
        const bool implicitTls = endpoint.security == domain::ConnectionSecurity::ssl;
        if (implicitTls) {
            self->m_socket->connectToHostEncrypted(endpoint.host, quint16(endpoint.port));
        } else {
            self->m_socket->connectToHost(endpoint.host, quint16(endpoint.port));
        }
        // One limit for the TCP connect and the handshake together: "connected" on the way is no progress.
        co_await self->waitFor(
            [self, implicitTls] {
                return implicitTls ? self->m_socket->isEncrypted()
                                   : self->m_socket->state() == QAbstractSocket::ConnectedState;
            },
            self->m_options.connectTimeout, Deadline::fixed);
        // An idle connection may sit for minutes: a link that dies meanwhile must fail the socket.
        mail::enableKeepAlive(*self->m_socket);
        // The greeting wait uses the default resetByProgress deadline, so every arriving byte
        // restarts the response limit.
        co_await self->waitFor([self] { return self->m_greeting.has_value(); }, self->m_options.responseTimeout);
        if (self->m_greeting->status == RespCond::bye) {
            throw core::ProtocolError(QStringLiteral("The server refused the connection"));
        }
        if (!implicitTls) {
            co_await self->startTls();
        }
    } catch (...) {
        self->close();
        throw;
    }
    co_return connection;
}

QCoro::Task<> Connection::startTls() {
    co_await execute(Command("STARTTLS"));
    // Anything the server sent after its OK came before encryption and could have been injected.
    if (m_parser.bufferedBytes() > 0 || m_socket->bytesAvailable() > 0) {
        throw core::ProtocolError(QStringLiteral("Unencrypted data after STARTTLS"));
    }
    // Capabilities learned before encryption are dropped; authenticateBearer asks for them again
    // when the list is empty.
    m_capabilities.clear();
    m_socket->startClientEncryption();
    co_await waitFor([this] { return m_socket->isEncrypted(); }, m_options.connectTimeout, Deadline::fixed);
}

// Each segment after the first waits for a "+", so a command split into three segments waits for
// two continuations before its tagged completion.
QCoro::Task<CommandResult> Connection::execute(Command command) {
    Pending *pending = beginCommand();
    try {
        const auto segments = command.segments(pending->tag);
        for (qsizetype i = 0; i < segments.size(); ++i) {
            send(segments[i]);
            if (i + 1 < segments.size()) {
                // A synchronising literal goes only after the server's "+"; a refusal ends the command.
                co_await waitFor([pending] { return pending->continued || pending->completed; },
                                 m_options.responseTimeout);
                // A tagged reply instead of "+" means the server refused; the remaining segments
                // are not sent and finishCommand turns the NO or BAD into ImapCommandFailed.
                if (pending->completed) {
                    break;
                }
                // Cleared so the next segment waits for a fresh "+" rather than the one just
                // consumed.
                pending->continued = false;
            }
        }
        co_await waitFor([pending] { return pending->completed; }, m_options.responseTimeout);
    } catch (...) {
        // Clearing the pending command lets the next beginCommand succeed after a timeout or
        // failure.
        m_pending.reset();
        throw;
    }
    co_return finishCommand();
}

QCoro::Task<> Connection::login(QString user, QString password) {
    co_await execute(Command("LOGIN").string(user.toUtf8()).string(password.toUtf8()));
    // Set only after the OK, since execute throws on NO or BAD.
    m_loggedIn = true;
}

QCoro::Task<> Connection::authenticateBearer(QString user, QString token) {
    // The list is empty after STARTTLS or when neither the greeting nor a reply carried it.
    if (m_capabilities.isEmpty()) {
        co_await execute(Command("CAPABILITY"));
    }
    QList<QByteArray> offered;
    for (const QByteArray &capability : std::as_const(m_capabilities)) {
        // "AUTH=XOAUTH2" yields "XOAUTH2"; the size check skips a bare "AUTH=".
        if (capability.size() > 5 && capability.left(5).compare("AUTH=", Qt::CaseInsensitive) == 0) {
            offered.append(capability.mid(5));
        }
    }
    const auto mechanism = oauth::chooseBearerMechanism(offered);
    if (!mechanism) {
        throw core::ProtocolError(QStringLiteral("The server takes no bearer token"));
    }
    const QByteArray initial = oauth::bearerInitialResponse(*mechanism, user, token).toBase64();
    const bool saslIr = hasCapability("SASL-IR");
    // The exchange is driven by hand here rather than through execute because the number of
    // continuations depends on the server's answers.
    Pending *pending = beginCommand();
    try {
        QByteArray line = pending->tag + " AUTHENTICATE " + oauth::mechanismName(*mechanism);
        // With SASL-IR the line is "<tag> AUTHENTICATE <mechanism> <base64>\r\n"; without it the
        // token waits for the first "+".
        send(saslIr ? line + ' ' + initial + "\r\n" : line + "\r\n");
        bool sentInitial = saslIr;
        while (true) {
            co_await waitFor([pending] { return pending->continued || pending->completed; }, m_options.responseTimeout);
            if (pending->completed) {
                break;
            }
            pending->continued = false;
            // The first "+" without SASL-IR asks for the token; any later one carries the server's error, which
            // must be answered before the refusal arrives.
            send((sentInitial ? oauth::bearerErrorAnswer(*mechanism).toBase64() : initial) + "\r\n");
            sentInitial = true;
        }
    } catch (...) {
        m_pending.reset();
        throw;
    }
    // Only NO becomes InvalidToken, with the pending command cleared first; a BAD goes through
    // finishCommand and becomes ImapCommandFailed.
    if (pending->result.tagged.status == RespCond::no) {
        m_pending.reset();
        throw oauth::InvalidToken(QStringLiteral("Bearer token refused"));
    }
    finishCommand();
    m_loggedIn = true;
}

QCoro::Task<> Connection::logout() {
    // LOGOUT is skipped while a command runs, since beginCommand would throw StateError; any
    // core::Error from it is swallowed so close always runs.
    if (isLoggedIn() && !m_pending) {
        try {
            co_await execute(Command("LOGOUT"));
        } catch (const core::Error &) {
            // Closing anyway.
        }
    }
    m_loggedIn = false;
    close();
}

QCoro::Task<> Connection::idle() {
    // On success m_pending stays set, so the tagged reply that ends IDLE lands in it and done
    // finishes it.
    Pending *pending = beginCommand();
    try {
        send(pending->tag + " IDLE\r\n");
        co_await waitFor([pending] { return pending->continued || pending->completed; }, m_options.responseTimeout);
    } catch (...) {
        m_pending.reset();
        throw;
    }
    // A tagged reply before "+" means the server refused IDLE.
    if (pending->completed) {
        const auto tagged = pending->result.tagged;
        m_pending.reset();
        throw core::ImapCommandFailed(describe(tagged));
    }
    m_idling = true;
}

QCoro::Task<CommandResult> Connection::done(std::optional<std::chrono::milliseconds> timeout) {
    if (!m_idling || !m_pending) {
        throw core::StateError(QStringLiteral("Not idling"));
    }
    // Cleared before sending, so a failed done leaves no idling state behind.
    m_idling = false;
    Pending *pending = m_pending.get();
    try {
        send("DONE\r\n");
        co_await waitFor([pending] { return pending->completed; }, timeout.value_or(m_options.responseTimeout));
    } catch (...) {
        m_pending.reset();
        throw;
    }
    co_return finishCommand();
}

// Refuses a second command, rethrows any stored failure, then tags commands A1, A2 and so on from
// a counter that never repeats within a connection.
Connection::Pending *Connection::beginCommand() {
    if (m_pending) {
        throw core::StateError(QStringLiteral("Another command is still running"));
    }
    throwIfFailed();
    m_pending = std::make_unique<Pending>();
    m_pending->tag = "A" + QByteArray::number(m_nextTag++);
    return m_pending.get();
}

// The result is moved out and the pending command cleared before the status check, so the
// connection is free for the next command even when this throws.
CommandResult Connection::finishCommand() {
    CommandResult result = std::move(m_pending->result);
    m_pending.reset();
    if (result.tagged.status != RespCond::ok) {
        throw core::ImapCommandFailed(describe(result.tagged));
    }
    return result;
}

// Idempotent; a generic IoError is stored only when no earlier failure exists, so the real cause
// survives. The final wake lets a waiter rethrow at once.
void Connection::close() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (!m_failure) {
        m_failure = std::make_exception_ptr(IoError(QStringLiteral("Connection closed")));
    }
    m_socket->abort();
    emit lost();
    wake();
}

bool Connection::isUsable() const {
    return !m_closed && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool Connection::hasCapability(QByteArrayView name) const {
    for (const auto &capability : m_capabilities) {
        if (capability.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Rebuilds the greeting line, e.g. code atom "CAPABILITY", raw "IMAP4rev1" and text "ready" give
// "[CAPABILITY IMAP4rev1] ready".
QByteArray Connection::greetingText() const {
    if (!m_greeting) {
        return {};
    }
    const auto &code = m_greeting->text.code;
    return code ? "[" + code->atom + (code->raw.isEmpty() ? "" : " " + code->raw) + "] " + m_greeting->text.text
                : m_greeting->text.text;
}

// A stored failure wins over the plain closed case, so callers see the cause that ended the
// connection.
void Connection::throwIfFailed() {
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    if (m_closed) {
        throw IoError(QStringLiteral("Connection closed"));
    }
}

void Connection::wake() {
    m_wake.now();
}

// The condition is tested first, so a met condition returns without waiting. A fixed deadline
// shares one timer across rounds: with 20000 ms and a wake at 15000 ms, the next wait is 5000 ms.
// resetByProgress gives the full limit again after every wake. A timeout calls fail, and the next
// round's throwIfFailed throws the TimeoutError.
QCoro::Task<> Connection::waitFor(std::function<bool()> condition, std::chrono::milliseconds timeout,
                                  Deadline deadline) {
    const QDeadlineTimer end(timeout);
    while (!condition()) {
        throwIfFailed();
        m_timedOut = false;
        const auto left = deadline == Deadline::fixed
                              ? std::chrono::duration_cast<std::chrono::milliseconds>(end.remainingTimeAsDuration())
                              : timeout;
        // An already expired fixed deadline counts as a timeout without waiting.
        if (left.count() <= 0) {
            m_timedOut = true;
        } else {
            co_await m_wake.wait(left, m_closed);
        }
        if (m_timedOut) {
            m_timedOut = false;
            fail(std::make_exception_ptr(TimeoutError(QStringLiteral("No answer from the server in time"))));
        }
    }
}

void Connection::send(const QByteArray &bytes) {
    // A failed or closed connection throws before anything is written or counted.
    throwIfFailed();
    m_bytesSent += quint64(bytes.size());
    m_socket->write(bytes);
}

void Connection::onReadyRead() {
    // Counts raw bytes read after TLS, before parsing.
    const QByteArray bytes = m_socket->readAll();
    m_bytesReceived += quint64(bytes.size());
    m_parser.feed(bytes);
    emit received();
    try {
        while (auto response = m_parser.next()) {
            handle(std::move(*response));
            // Slots connected to signals emitted by handle may close the connection; parsing stops
            // then.
            if (m_closed) {
                return;
            }
        }
    } catch (const ParseError &) {
        // A reply we cannot read leaves the conversation in an unknown state: end it.
        fail(std::current_exception());
        return;
    }
    // Arriving bytes count as progress even before a response is complete (a long literal): the waiter
    // wakes, finds its condition unmet and waits again with a fresh deadline.
    wake();
}

void Connection::handle(Response response) {
    if (auto *tagged = std::get_if<TaggedResponse>(&response)) {
        // A CAPABILITY code in a tagged reply replaces the whole list.
        if (tagged->text.code && tagged->text.code->kind == RespTextCode::Kind::capability) {
            m_capabilities = tagged->text.code->list;
        }
        // Tagged replies whose tag is not the pending one are ignored.
        if (m_pending && tagged->tag == m_pending->tag) {
            m_pending->result.tagged = std::move(*tagged);
            m_pending->completed = true;
        }
        return;
    }
    if (std::holds_alternative<ContinueReq>(response)) {
        // A continuation with no command running is dropped.
        if (m_pending) {
            m_pending->continued = true;
        }
        return;
    }
    if (auto *status = std::get_if<UntaggedStatus>(&response)) {
        if (status->text.code && status->text.code->kind == RespTextCode::Kind::capability) {
            m_capabilities = status->text.code->list;
        }
        // The first untagged status is the greeting; it is kept apart and never added to a command
        // result.
        if (!m_greeting) {
            m_greeting = *status;
            return;
        }
    } else if (auto *capability = std::get_if<CapabilityData>(&response)) {
        m_capabilities = capability->capabilities;
    } else if (auto *exists = std::get_if<ExistsData>(&response)) {
        emit existsReceived(exists->count);
    } else if (auto *expunge = std::get_if<ExpungeData>(&response)) {
        emit expungeReceived(expunge->sequence);
    } else if (auto *vanished = std::get_if<VanishedData>(&response)) {
        emit vanishedReceived(*vanished);
    }
    // Every other untagged response, including those already signalled, is appended to the running
    // command's result.
    if (m_pending) {
        m_pending->result.untagged.append(std::move(response));
    }
}

// Only the first error is kept and lost is emitted once per connection, but every call wakes the
// waiter.
void Connection::fail(std::exception_ptr error) {
    if (!m_failure) {
        m_failure = std::move(error);
    }
    if (!m_closed) {
        m_closed = true;
        m_socket->abort();
        emit lost();
    }
    wake();
}

}  // namespace qm::data::imap
