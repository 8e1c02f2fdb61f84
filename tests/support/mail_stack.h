#pragma once

// The real mail servers the tests talk to: Dovecot (IMAP over STARTTLS and implicit TLS, LMTP) and an SMTP
// submission server delivering into it, started by scripts/mailstack on free loopback ports in a temporary
// folder, with their own throw-away CA. One stack per test program, started on first use and stopped when
// the program ends (if the program dies, the stack notices and stops itself).
//
//   auto &stack = qm::test::MailStack::shared();
//   connector.connect(stack.imapHost(), stack.imapTlsPort(), stack.sslConfiguration());
//   stack.seed("alice", "INBOX", raw);
//
// Users are addressed by e-mail or by local part ("alice"). Nothing here prints passwords or message texts.
// The servers listen on 127.0.0.2 (see scripts/mailstack); always take hosts and ports from here.
// QM_KEEP_MAIL_STACK=1 keeps the stack's folder (configuration, server logs, maildirs) after the run.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace qm::test {

struct MailUser {
    QString email;
    QString password;
};

// One message accepted by the SMTP server, as submitted (before delivery), with its envelope.
struct SmtpSubmission {
    QString mailFrom;
    QStringList rcptTos;
    QString authUser;
    bool tls = false;
    QByteArray raw;
};

class MailStack {
public:
    // The stack of this test program; starts it on the first call. Throws when it cannot start.
    static MailStack &shared();
    // A second stack of this test program whose IMAP and SMTP servers also take OAuth bearer tokens, checked
    // at `introspectionUrl` (given on the first call; see scripts/mailstack --oauth-introspection).
    static MailStack &withOAuth(const QString &introspectionUrl);
    // A further stack of this test program started with these options of scripts/mailstack start (one per
    // distinct list): "--cyrus" adds Cyrus IMAP, "--imap-capability CAPS" narrows what Dovecot advertises.
    static MailStack &withOptions(const QStringList &options);

    ~MailStack();
    MailStack(const MailStack &) = delete;
    MailStack &operator=(const MailStack &) = delete;

    QString imapHost() const;
    quint16 imapStarttlsPort() const;
    quint16 imapTlsPort() const;
    // Cyrus IMAP (implicit TLS, the same users and CA) when the stack was started with "--cyrus"; throws
    // otherwise. Seed it over IMAP: doveadm and the maildir helpers reach Dovecot only.
    bool hasCyrus() const;
    QString cyrusHost() const;
    quint16 cyrusTlsPort() const;
    QString smtpHost() const;
    quint16 smtpStarttlsPort() const;
    quint16 smtpTlsPort() const;

    QString domain() const;
    QList<MailUser> users() const;
    // By e-mail or local part; throws for an unknown user.
    MailUser user(const QString &name) const;
    QString password(const QString &name) const;

    QString caFile() const;
    QList<QSslCertificate> caCertificates() const;
    // Trusts the stack's CA and nothing else.
    QSslConfiguration sslConfiguration() const;

    // Stores one message with doveadm save; the folder is created when missing.
    void seed(const QString &user, const QString &folder, const QByteArray &raw);
    // Writes n generated messages straight into the maildir (fast: 10,000 in about a second). Best before
    // the first SELECT of that folder. UIDs follow the messages' dates.
    void seedBulk(const QString &user, const QString &folder, int n);
    // Kills the user's IMAP server processes: every connection of that user drops without a BYE.
    // Returns how many processes were killed.
    int killImapSessions(const QString &user);

    // Runs `doveadm -c <conf> args...` and returns its standard output; throws on failure.
    QByteArray doveadm(const QStringList &args, const QByteArray &input = {}) const;
    // The messages of a folder in UID order, with CRLF line ends as an IMAP client fetches them.
    QList<QByteArray> mailboxMessages(const QString &user, const QString &folder) const;
    // Every message the SMTP server accepted so far, oldest first.
    QList<SmtpSubmission> smtpSubmissions() const;

    // The folder holding the stack (configuration, logs, maildirs).
    QString dir() const;
    // Stops the servers; later calls do nothing. Called automatically at the end of the program.
    void stop();

private:
    MailStack();
    static MailStack &started(std::unique_ptr<MailStack> &instance, QString &startError, const QStringList &options);
    void start(const QStringList &options);
    QString email(const QString &name) const;
    QStringList runScript(const QStringList &args, const QByteArray &input = {}) const;

    std::unique_ptr<QTemporaryDir> m_tempDir;
    QJsonObject m_stack;
    QList<MailUser> m_users;
    bool m_running = false;
};

}  // namespace qm::test
