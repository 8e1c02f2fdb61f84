/*
 * Runs the test mail servers through scripts/mailstack and doveadm. Each accessor (shared,
 * withOAuth, withOptions) keeps its own static instance and start error, and `started` creates
 * that instance once. start runs the script's start command in a fresh temporary folder and keeps
 * its JSON report in m_stack; every getter reads hosts, ports, paths and users from that report. A
 * gtest global environment calls stop after the tests, which kills the reported process groups and
 * waits for them. Seeding and inspection go to doveadm with the stack's Dovecot configuration or
 * back to the script; smtpSubmissions reads the SMTP spool files.
 */
#include "support/mail_stack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <thread>

namespace qm::test {

namespace {

// A bound on each script or doveadm run; a hang throws "timed out" after one minute.
constexpr int kScriptTimeoutMs = 60'000;

QString scriptPath() {
    return QStringLiteral(QM_TEST_SOURCE_DIR "/scripts/mailstack");
}

[[noreturn]] void failWith(const QString &what) {
    throw std::runtime_error(("mail stack: " + what).toStdString());
}

QByteArray runProcess(const QString &program, const QStringList &args, const QByteArray &input, const QString &what) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted()) {
        failWith(what + " did not start");
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    // Closing the write channel gives the child end of input, even when nothing was written.
    process.closeWriteChannel();
    if (!process.waitForFinished(kScriptTimeoutMs)) {
        // Killed and reaped before throwing, so no child outlives the failure.
        process.kill();
        process.waitForFinished();
        failWith(what + " timed out");
    }
    // A crash counts as a failure even when its exit code is 0.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // The script's own messages carry no secrets; doveadm's may name users, so they stay out.
        const QString detail = program == scriptPath() ? QString::fromUtf8(process.readAllStandardError()) : QString();
        failWith(what + " failed (exit " + QString::number(process.exitCode()) + ") " + detail.trimmed());
    }
    return process.readAllStandardOutput();
}

bool processGone(qint64 pid) {
    // Signal 0 only checks the pid; a failure, for any reason, counts as gone.
    if (::kill(static_cast<pid_t>(pid), 0) != 0) {
        return true;
    }
    // Killed but not yet reaped by its new parent: a zombie holds no port and no file.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A missing stat file counts as gone as well.
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    // The state comes after the last ')', since the command name may itself hold ')'. For "42
    // (dovecot) Z 1", close+2 skips the space and reads "Z".
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

// Inserts '\r' before every '\n' that lacks one: "a\nb\r\n" becomes "a\r\nb\r\n".
QByteArray toCrlf(const QByteArray &text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 40);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out.append('\r');
        }
        out.append(text[i]);
    }
    return out;
}

// seed skips `mailbox create` for these names: INBOX in any case, the others only in exact case.
bool createdOnDemand(const QString &folder) {
    static const QStringList kAuto{"INBOX", "Drafts", "Sent", "Trash", "Archive", "Junk"};
    return folder.compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0 || kAuto.contains(folder);
}

// gtest takes ownership of this environment and calls TearDown after the last test.
class StopAtEnd : public ::testing::Environment {
public:
    explicit StopAtEnd(MailStack *stack) : m_stack(stack) {}
    void TearDown() override { m_stack->stop(); }

private:
    MailStack *m_stack;
};

}  // namespace

// Started on first use, stopped when the tests end; a failed start fails every later use at once.
MailStack &MailStack::started(std::unique_ptr<MailStack> &instance, QString &startError, const QStringList &options) {
    // A failed start is sticky: later calls rethrow the saved message without trying again.
    if (!startError.isEmpty()) {
        failWith(startError);
    }
    if (!instance) {
        // The constructor is private, so make_unique cannot be used here.
        auto stack = std::unique_ptr<MailStack>(new MailStack());
        try {
            stack->start(options);
        } catch (const std::exception &e) {
            startError = QString::fromUtf8(e.what());
            throw;
        }
        // Set only after a successful start, so a throwing start leaves the instance null and the
        // error saved.
        instance = std::move(stack);
        ::testing::AddGlobalTestEnvironment(new StopAtEnd(instance.get()));
    }
    return *instance;
}

MailStack &MailStack::shared() {
    // Destroyed at exit, which stops the servers if the test environment did not already.
    static std::unique_ptr<MailStack> instance;
    static QString startError;
    return started(instance, startError, {});
}

MailStack &MailStack::withOAuth(const QString &introspectionUrl) {
    // Separate statics give this stack its own instance; introspectionUrl matters only on the
    // first call.
    static std::unique_ptr<MailStack> instance;
    static QString startError;
    return started(instance, startError, {"--oauth-introspection", introspectionUrl});
}

MailStack &MailStack::withOptions(const QStringList &options) {
    struct Started {
        std::unique_ptr<MailStack> instance;
        QString startError;
    };
    static std::map<QString, Started> stacks;
    // Options are joined with NUL, so {"a b"} and {"a", "b"} map to different stacks; an equal
    // list reuses its stack.
    Started &entry = stacks[options.join(QChar(0))];
    return started(entry.instance, entry.startError, options);
}

MailStack::MailStack() = default;

MailStack::~MailStack() {
    stop();
    // QM_KEEP_MAIL_STACK=1 keeps the folder (configuration, server logs, maildirs) to look into a failure.
    if (m_tempDir && qEnvironmentVariableIntValue("QM_KEEP_MAIL_STACK") == 1) {
        // Without this, QTemporaryDir deletes the folder when m_tempDir is destroyed.
        m_tempDir->setAutoRemove(false);
        std::fprintf(stderr, "mail stack kept in %s\n", qPrintable(m_tempDir->path()));
    }
}

void MailStack::start(const QStringList &options) {
    m_tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/qm-stack-XXXXXX");
    if (!m_tempDir->isValid()) {
        failWith("no temporary folder");
    }
    // The owner pid lets the stack notice when this program dies.
    const QStringList args = QStringList{"start", "--dir", m_tempDir->path(), "--owner-pid",
                                         QString::number(QCoreApplication::applicationPid())} +
                             options;
    // runScript splits lines and drops empty ones; joining them again gives back the JSON report.
    const QByteArray out = runScript(args).join('\n').toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(out);
    if (!doc.isObject()) {
        failWith("unreadable start report");
    }
    m_stack = doc.object();
    // Set only after the report is read, so stop does nothing for a failed start.
    m_running = true;
    for (const QJsonValue &u : m_stack["users"].toArray()) {
        m_users.append({u["email"].toString(), u["password"].toString()});
    }
}

void MailStack::stop() {
    if (!m_running) {
        return;
    }
    // Cleared first, so a second stop returns at once.
    m_running = false;
    // Killing the process groups is immediate; a graceful Dovecot stop takes seconds.
    QList<qint64> pids;
    const QJsonObject pgids = m_stack["pgids"].toObject();
    for (auto it = pgids.begin(); it != pgids.end(); ++it) {
        const auto pgid = static_cast<pid_t>(it.value().toInteger());
        // Guards the two special targets: kill(-0) would signal this program's own group and
        // kill(-1) every process it may signal. A missing or non-numeric value reads as 0.
        if (pgid > 1) {
            ::kill(-pgid, SIGKILL);
            pids.append(pgid);
        }
    }
    // Polls every 10 ms for up to five seconds until each group leader is gone or a zombie; other
    // group members are not checked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::all_of(pids.begin(), pids.end(), processGone)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

QStringList MailStack::runScript(const QStringList &args, const QByteArray &input) const {
    // The description names the subcommand, for example "mailstack kick".
    const QByteArray out = runProcess(scriptPath(), args, input, "mailstack " + args.value(0));
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

QString MailStack::imapHost() const {
    // A missing key yields an empty host or port 0.
    return m_stack["imap"]["host"].toString();
}
quint16 MailStack::imapStarttlsPort() const {
    return quint16(m_stack["imap"]["starttlsPort"].toInt());
}
quint16 MailStack::imapTlsPort() const {
    return quint16(m_stack["imap"]["tlsPort"].toInt());
}
bool MailStack::hasCyrus() const {
    return m_stack.contains("cyrus");
}
QString MailStack::cyrusHost() const {
    if (!hasCyrus()) {
        failWith("no Cyrus in this stack");
    }
    return m_stack["cyrus"]["host"].toString();
}
quint16 MailStack::cyrusTlsPort() const {
    if (!hasCyrus()) {
        failWith("no Cyrus in this stack");
    }
    return quint16(m_stack["cyrus"]["tlsPort"].toInt());
}
QString MailStack::smtpHost() const {
    return m_stack["smtp"]["host"].toString();
}
quint16 MailStack::smtpStarttlsPort() const {
    return quint16(m_stack["smtp"]["starttlsPort"].toInt());
}
quint16 MailStack::smtpTlsPort() const {
    return quint16(m_stack["smtp"]["tlsPort"].toInt());
}
QString MailStack::domain() const {
    return m_stack["domain"].toString();
}
QList<MailUser> MailStack::users() const {
    return m_users;
}
QString MailStack::caFile() const {
    return m_stack["caFile"].toString();
}
QString MailStack::dir() const {
    return m_stack["dir"].toString();
}

QString MailStack::email(const QString &name) const {
    // "alice" becomes "alice@" plus domain(); anything containing '@' stays unchanged.
    return name.contains('@') ? name : name + '@' + domain();
}

MailUser MailStack::user(const QString &name) const {
    const QString address = email(name);
    for (const MailUser &u : m_users) {
        // Matches the whole address case-insensitively.
        if (u.email.compare(address, Qt::CaseInsensitive) == 0) {
            return u;
        }
    }
    // failWith never returns, so no return value is needed after the loop.
    failWith("unknown user");
}

QString MailStack::password(const QString &name) const {
    return user(name).password;
}

QList<QSslCertificate> MailStack::caCertificates() const {
    const auto certs = QSslCertificate::fromPath(caFile(), QSsl::Pem);
    if (certs.isEmpty()) {
        failWith("CA certificate unreadable");
    }
    return certs;
}

QSslConfiguration MailStack::sslConfiguration() const {
    // Starts from the defaults but replaces the CA list, so peers must present a chain from the
    // stack's CA.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(caCertificates());
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

QByteArray MailStack::doveadm(const QStringList &args, const QByteArray &input) const {
    return runProcess(QStringLiteral("doveadm"), QStringList{"-c", m_stack["dovecotConf"].toString()} + args, input,
                      "doveadm " + args.value(0));
}

void MailStack::seed(const QString &name, const QString &folder, const QByteArray &raw) {
    const QString address = user(name).email;
    // Any create failure is taken as the folder existing; if it is really missing, the save below
    // throws.
    if (!createdOnDemand(folder)) {
        try {
            doveadm({"mailbox", "create", "-u", address, folder});
        } catch (const std::runtime_error &) {
            // Already there.
        }
    }
    doveadm({"save", "-u", address, "-m", folder}, raw);
}

void MailStack::seedBulk(const QString &name, const QString &folder, int n) {
    runScript({"seed", "--dir", dir(), "--user", user(name).email, "--folder", folder, "--bulk", QString::number(n)});
}

int MailStack::killImapSessions(const QString &name) {
    const QStringList out = runScript({"kick", "--dir", dir(), "--user", user(name).email});
    // The script's last output line holds the count; empty output gives 0.
    return out.isEmpty() ? 0 : out.last().toInt();
}

QList<QByteArray> MailStack::mailboxMessages(const QString &name, const QString &folder) const {
    const QByteArray out =
        doveadm({"-f", "pager", "fetch", "-u", user(name).email, "uid text", "mailbox", folder, "all"});
    QList<QByteArray> messages;
    if (out.isEmpty()) {
        return messages;
    }
    // Records look like "uid: N\ntext:\n<message>" and are separated by a form feed line.
    static const QByteArray kSeparator = "\f\nuid: ";
    static const QByteArray kText = "\ntext:\n";
    qsizetype pos = 0;
    // For "uid: 1\ntext:\nA\n\f\nuid: 2\ntext:\nB\n\f\n", the first record ends at the separator
    // and gives "A\n". pos then jumps to "uid: 2", and the last record, which has no separator
    // after it, gives "B\n" once the trailing form feed line is chopped.
    while (pos < out.size()) {
        qsizetype end = out.indexOf(kSeparator, pos);
        QByteArray record = out.mid(pos, end < 0 ? -1 : end - pos);
        const qsizetype text = record.indexOf(kText);
        if (text < 0) {
            failWith("unexpected doveadm fetch output");
        }
        QByteArray message = record.mid(text + kText.size());
        if (end < 0 && message.endsWith("\f\n")) {
            message.chop(2);
        }
        messages.append(toCrlf(message));
        if (end < 0) {
            break;
        }
        pos = end + 2;  // past "\f\n", at "uid: "
    }
    return messages;
}

QList<SmtpSubmission> MailStack::smtpSubmissions() const {
    QList<SmtpSubmission> result;
    const QDir spool(m_stack["smtpSpool"].toString());
    // Spool files are read in file-name order.
    for (const QString &name : spool.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile meta(spool.filePath(name));
        // Each .json file pairs with the .eml of the same name; a pair with either file unreadable
        // is skipped.
        QFile raw(spool.filePath(QString(name).replace(".json", ".eml")));
        if (!meta.open(QIODevice::ReadOnly) || !raw.open(QIODevice::ReadOnly)) {
            continue;
        }
        // Unreadable JSON gives an empty object, so its fields come out empty or false.
        const QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
        SmtpSubmission s;
        s.mailFrom = o["mailFrom"].toString();
        for (const QJsonValue &r : o["rcptTos"].toArray()) {
            s.rcptTos.append(r.toString());
        }
        s.authUser = o["authUser"].toString();
        s.tls = o["tls"].toBool();
        s.raw = raw.readAll();
        result.append(s);
    }
    return result;
}

}  // namespace qm::test
