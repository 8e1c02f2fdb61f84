/*
 * Plays scripted line-based conversations over loopback TCP, optionally under TLS, and checks each
 * client line against the script. addScript() parses a text script into Steps, one list per
 * expected connection. incomingConnection() pairs the n-th connection with the n-th list in a
 * Session. Runner::advance() is re-entered from readyRead, encrypted, disconnected and W: timers,
 * and plays steps until it needs a client line that has not arrived. Mismatches go through fail()
 * into m_failures and a gtest failure, handshake failures are kept apart, and finished() compares
 * each scenario with its session. Certificates come from one PKI made lazily with the openssl tool
 * and shared by every server in the program.
 */
#include "support/scripted_server.h"

#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <stdexcept>

namespace qm::test {

namespace {

// A CA and a server certificate for 127.0.0.1 and localhost, made once per test program.
struct TestPki {
    QTemporaryDir dir;
    QString caFile;
    QSslCertificate certificate;
    QSslKey key;
};

// Throws when openssl takes over 30 s, crashes or exits non-zero; channels are merged so the
// message carries openssl's error output.
void runOpenssl(const QString &workDir, const QStringList &args) {
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error("openssl failed: " + process.readAll().toStdString());
    }
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

// The static is set only when the lambda returns, so if any step throws, a later call tries again
// under the C++ rule for static initialisation. The temporary directory lives as long as the
// static, which keeps caFile readable for the whole program.
const TestPki &testPki() {
    static const std::unique_ptr<TestPki> pki = [] {
        auto made = std::make_unique<TestPki>();
        const QString d = made->dir.path();
        // A P-256 key with -nodes, so the key file is written unencrypted and QSslKey can load it
        // without a passphrase.
        const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // A self-signed CA, valid two days, marked as a CA allowed to sign certificates.
        runOpenssl(d,
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                   QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=Scripted server test CA"),
                                   QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                   QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
        runOpenssl(
            d, QStringList{QStringLiteral("req")} + ec +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                               QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
        QFile ext(d + QStringLiteral("/server.ext"));
        if (!ext.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot write server.ext");
        }
        ext.write(
            "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
            "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        ext.close();
        // Signs the server request with the CA; -CAcreateserial writes the serial file that
        // openssl needs into the same temporary directory.
        runOpenssl(d, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                       QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                       QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                       QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
        made->caFile = d + QStringLiteral("/ca.crt");
        made->certificate = QSslCertificate(readFile(d + QStringLiteral("/server.crt")), QSsl::Pem);
        made->key = QSslKey(readFile(d + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
        if (made->certificate.isNull() || made->key.isNull()) {
            throw std::runtime_error("test certificate unusable");
        }
        return made;
    }();
    return *pki;
}

}  // namespace

// `text` is what is sent or expected, or the whole script line for W:, TLS and X; `ms` is used
// only by wait; `lineNumber` is the 1-based script line used in messages.
struct ScriptedServer::Step {
    enum class Kind { send, expect, expectMatch, block, wait, tls, close };
    Kind kind;
    QString text;
    int ms = 0;
    int lineNumber = 0;

    QString describe() const { return QStringLiteral("line %1 (%2)").arg(lineNumber).arg(text); }
};

// `number` is both the 0-based connection count and the index of its scenario; `buffer` holds
// received bytes not yet split into lines; `block` collects lines for the C* step in progress.
struct ScriptedServer::Session {
    int number = 0;
    QSslSocket *socket = nullptr;
    QTimer *stepTimer = nullptr;
    QList<Step> steps;
    qsizetype index = 0;
    QByteArray buffer;
    QList<QByteArray> block;
    bool paused = false;  // in a W: step or a TLS handshake
    bool dead = false;    // failed; the connection was dropped
    bool closed = false;
};

// Plays one session's steps as far as the client's input allows.
class ScriptedServer::Runner {
public:
    // Send and close steps run at once; expect-type steps consume one buffered line each, and the
    // loop stops when none is complete. The step timer is started only if it is not already
    // running, so partial data arriving later does not extend the timeout; it is measured from
    // when the step began waiting.
    static void advance(ScriptedServer &server, Session &s) {
        if (s.dead) {
            return;
        }
        if (s.socket->bytesAvailable() > 0) {
            s.buffer.append(s.socket->readAll());
        }
        while (s.index < s.steps.size() && !s.paused && !s.dead) {
            const Step &step = s.steps[s.index];
            switch (step.kind) {
                case Step::Kind::send:
                    s.socket->write(step.text.toUtf8() + "\r\n");
                    ++s.index;
                    break;
                case Step::Kind::expect:
                case Step::Kind::expectMatch:
                case Step::Kind::block: {
                    QByteArray line;
                    if (!takeLine(server, s, line)) {
                        if (!s.dead && !s.stepTimer->isActive()) {
                            s.stepTimer->start();
                        }
                        return;
                    }
                    s.stepTimer->stop();
                    checkLine(server, s, step, line);
                    break;
                }
                case Step::Kind::wait:
                    s.paused = true;
                    ++s.index;
                    // The socket is the timer's context, so the callback is dropped if the socket
                    // is deleted first; the captured Session stays at a fixed address because
                    // m_sessions owns it through unique_ptr.
                    QTimer::singleShot(step.ms, s.socket, [&server, &s] {
                        s.paused = false;
                        advance(server, s);
                    });
                    return;
                case Step::Kind::tls:
                    s.paused = true;
                    ++s.index;
                    // The session stays paused until the socket's encrypted signal clears the flag
                    // and calls advance again.
                    s.socket->startServerEncryption();
                    return;
                case Step::Kind::close:
                    ++s.index;
                    // Unlike abort, disconnectFromHost lets bytes already written go out before
                    // closing; the loop then continues, so steps after X would still be played.
                    s.socket->disconnectFromHost();
                    break;
            }
        }
        // After the last step any further complete line is a failure; an incomplete one is left in
        // the buffer until more data or the close arrives.
        if (s.index == s.steps.size() && !s.dead) {
            s.stepTimer->stop();
            QByteArray extra;
            if (takeLine(server, s, extra)) {
                dropSession(server, s,
                            QStringLiteral("client line after the end of the script: ") + QString::fromUtf8(extra));
            }
        }
    }

    // `dead` is set before abort so that any advance triggered afterwards returns at once and the
    // session is reported only once.
    static void dropSession(ScriptedServer &server, Session &s, const QString &why) {
        s.dead = true;
        s.stepTimer->stop();
        server.fail(QStringLiteral("connection %1: %2").arg(s.number).arg(why));
        s.socket->abort();
    }

private:
    // A line must end in CR LF. For example the buffer "EHLO x\r\nQUI" yields "EHLO x" and leaves
    // "QUI"; a lone "\n", including one at position 0, drops the session. The line is recorded in
    // m_received before it is checked, so a mismatching line shows there too.
    static bool takeLine(ScriptedServer &server, Session &s, QByteArray &line) {
        const qsizetype end = s.buffer.indexOf('\n');
        if (end < 0) {
            return false;
        }
        if (end == 0 || s.buffer[end - 1] != '\r') {
            dropSession(server, s,
                        QStringLiteral("client line not ended by CRLF: ") + QString::fromUtf8(s.buffer.left(end)));
            return false;
        }
        line = s.buffer.left(end - 1);
        s.buffer.remove(0, end + 1);
        server.m_received.append(QString::fromUtf8(line));
        return true;
    }

    // Advances `index` only on a match; on a mismatch dropSession marks the session dead, which
    // stops advance's loop.
    static void checkLine(ScriptedServer &server, Session &s, const Step &step, const QByteArray &line) {
        const QString text = QString::fromUtf8(line);
        switch (step.kind) {
            case Step::Kind::expect:
                if (text != step.text) {
                    dropSession(server, s, QStringLiteral("expected %1, client sent: %2").arg(step.describe(), text));
                    return;
                }
                ++s.index;
                return;
            case Step::Kind::expectMatch: {
                // anchoredPattern makes the regular expression match the whole line, so "AUTH
                // PLAIN .+" rejects "XAUTH PLAIN a".
                const QRegularExpression pattern(QRegularExpression::anchoredPattern(step.text));
                if (!pattern.match(text).hasMatch()) {
                    dropSession(server, s, QStringLiteral("expected %1, client sent: %2").arg(step.describe(), text));
                    return;
                }
                ++s.index;
                return;
            }
            case Step::Kind::block:
                if (text == step.text) {
                    // The terminator line itself is not stored, and std::exchange leaves `block`
                    // empty for the next C* step.
                    server.m_blocks.append(std::exchange(s.block, {}));
                    ++s.index;
                } else {
                    s.block.append(line);
                }
                return;
            // Reached only for the three kinds advance passes in; the others need no check.
            default:
                return;
        }
    }
};

// addScript runs first, so a bad script throws before any port is opened. The "TLS" test looks at
// the raw text, so any occurrence, even inside a send line, is enough to make the certificates
// early.
ScriptedServer::ScriptedServer(const QString &script, Options options) : m_options(options) {
    addScript(script);
    if (m_options.tls == Tls::implicit || script.contains(QStringLiteral("TLS"))) {
        testPki();  // made before listening, so the first handshake does not wait for openssl
    }
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    if (!listen(QHostAddress(host()), 0)) {
        throw std::runtime_error("ScriptedServer: cannot listen on loopback");
    }
}

// close() stops listening. Disconnecting the lambdas before deleting each socket keeps signals
// emitted during the deletion from running advance on a session that is being torn down.
ScriptedServer::~ScriptedServer() {
    close();
    for (const auto &session : m_sessions) {
        QObject::disconnect(session->socket, nullptr, this, nullptr);
        delete session->socket;  // its timers go with it
    }
}

// Lines are trimmed and `rest` drops one space after the two-character prefix, so "C:x" and "C: x"
// mean the same. A W: value that is not a number gives toInt's 0, and an unknown line throws with
// its 1-based number.
void ScriptedServer::addScript(const QString &script) {
    QList<Step> steps;
    const QStringList lines = script.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const int number = int(i) + 1;
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const auto rest = [&](qsizetype from) {
            QString text = line.mid(from);
            return text.startsWith(u' ') ? text.mid(1) : text;
        };
        if (line.startsWith(QStringLiteral("S:"))) {
            steps.append({Step::Kind::send, rest(2), 0, number});
        } else if (line.startsWith(QStringLiteral("C:"))) {
            steps.append({Step::Kind::expect, rest(2), 0, number});
        } else if (line.startsWith(QStringLiteral("C~"))) {
            steps.append({Step::Kind::expectMatch, rest(2), 0, number});
        } else if (line.startsWith(QStringLiteral("C*"))) {
            steps.append({Step::Kind::block, rest(2), 0, number});
        } else if (line.startsWith(QStringLiteral("W:"))) {
            steps.append({Step::Kind::wait, line, rest(2).trimmed().toInt(), number});
        } else if (line == QStringLiteral("TLS")) {
            steps.append({Step::Kind::tls, line, 0, number});
        } else if (line == QStringLiteral("X")) {
            steps.append({Step::Kind::close, line, 0, number});
        } else {
            throw std::invalid_argument("ScriptedServer: bad script line " + std::to_string(number) + ": " +
                                        line.toStdString());
        }
    }
    m_scripts.append(steps);
}

// The connection count rises before adoption, so a socket that cannot be adopted still uses up a
// scenario number; its Session is freed when the unique_ptr goes out of scope at the return.
void ScriptedServer::incomingConnection(qintptr descriptor) {
    auto session = std::make_unique<Session>();
    Session &s = *session;
    s.number = m_connections++;
    s.socket = new QSslSocket(this);
    if (!s.socket->setSocketDescriptor(descriptor)) {
        fail(QStringLiteral("cannot adopt an incoming connection"));
        delete s.socket;
        return;
    }
    // Parented to the socket, so it goes away when the socket is deleted; single-shot, so each
    // start measures one wait.
    s.stepTimer = new QTimer(s.socket);
    s.stepTimer->setSingleShot(true);
    s.stepTimer->setInterval(m_options.stepTimeout);
    m_sessions.push_back(std::move(session));

    // The timer runs only while an expect-type step waits, so `index` points at a valid step when
    // it fires.
    connect(s.stepTimer, &QTimer::timeout, this, [this, &s] {
        Runner::dropSession(*this, s, QStringLiteral("client sent nothing for ") + s.steps[s.index].describe());
    });
    connect(s.socket, &QSslSocket::readyRead, this, [this, &s] { Runner::advance(*this, s); });
    connect(s.socket, &QSslSocket::encrypted, this, [this, &s] {
        s.paused = false;
        Runner::advance(*this, s);
    });
    // advance runs before `closed` is set so that lines arriving together with the close are still
    // checked against the script.
    connect(s.socket, &QSslSocket::disconnected, this, [this, &s] {
        Runner::advance(*this, s);  // lines that came with the close
        s.closed = true;
        s.stepTimer->stop();
    });
    connect(s.socket, &QSslSocket::errorOccurred, this, [this, &s](QAbstractSocket::SocketError error) {
        // Not a test failure by itself: a client that refuses our certificate is sometimes the point.
        // finished() still reports the scenario as unplayed.
        if (error == QAbstractSocket::SslHandshakeFailedError && !s.dead) {
            s.dead = true;
            s.stepTimer->stop();
            m_handshakeFailures.append(QStringLiteral("connection %1: TLS handshake failed").arg(s.number));
            s.socket->abort();
        }
    });

    // A connection with no scenario left is dropped and reported; its Session is kept so
    // connections() and the failure stay consistent.
    if (s.number >= m_scripts.size()) {
        Runner::dropSession(*this, s, QStringLiteral("unexpected connection"));
        return;
    }
    s.steps = m_scripts[s.number];
    // The certificate is installed only for implicit TLS or a script with a TLS step; VerifyNone
    // because the client is not asked for a certificate.
    if (m_options.tls == Tls::implicit ||
        std::any_of(s.steps.begin(), s.steps.end(), [](const Step &step) { return step.kind == Step::Kind::tls; })) {
        const TestPki &pki = testPki();
        s.socket->setLocalCertificate(pki.certificate);
        s.socket->setPrivateKey(pki.key);
        s.socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    // With implicit TLS the handshake starts right away, and no step runs until the encrypted
    // signal clears `paused`.
    if (m_options.tls == Tls::implicit) {
        s.paused = true;
        s.socket->startServerEncryption();
        return;
    }
    Runner::advance(*this, s);
}

// The failure is both stored for finished() and reported to gtest at once, so the test fails even
// if finished() is never checked.
void ScriptedServer::fail(const QString &what) {
    m_failures.append(what);
    ADD_FAILURE() << "ScriptedServer: " << what.toStdString();
}

::testing::AssertionResult ScriptedServer::finished() const {
    // Index i of m_sessions is taken as the session of scenario i, since sessions are pushed in
    // connection order; dead sessions are skipped because their failure is already in `problems`.
    QStringList problems = m_failures + m_handshakeFailures;
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        if (i >= qsizetype(m_sessions.size())) {
            problems.append(QStringLiteral("scenario %1: the client never connected").arg(i));
            continue;
        }
        const Session &s = *m_sessions[i];
        if (s.dead) {
            continue;  // already reported
        }
        if (s.index < s.steps.size()) {
            problems.append(QStringLiteral("scenario %1 stopped before %2").arg(i).arg(s.steps[s.index].describe()));
        } else if (!s.closed) {
            problems.append(QStringLiteral("scenario %1 played, but the connection is still open").arg(i));
        }
    }
    if (problems.isEmpty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << problems.join(QStringLiteral("; ")).toStdString();
}

::testing::AssertionResult ScriptedServer::waitFinished(std::chrono::milliseconds limit) {
    // Stops early on the first failure of either kind, then computes finished() again so that the
    // returned result lists every problem.
    waitUntil([this] { return !m_failures.isEmpty() || !m_handshakeFailures.isEmpty() || finished(); }, limit);
    return finished();
}

// Starts from the default configuration but replaces its CA list with the test CA alone, and
// requires the peer to verify against it.
QSslConfiguration ScriptedServer::clientConfiguration() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(QSslCertificate::fromPath(testPki().caFile));
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

QString ScriptedServer::caFile() {
    return testPki().caFile;
}

}  // namespace qm::test
