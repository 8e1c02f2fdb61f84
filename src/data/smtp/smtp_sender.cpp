#include "data/smtp/smtp_sender.h"

#include "core/config/build_config.h"
#include "core/errors/errors.h"
#include "data/smtp/smtp_connection.h"
#include "data/smtp/smtp_message.h"

#include <QSslCertificate>

#include <memory>

namespace qm::data::smtp {

namespace {

struct Submission {
    domain::ServerEndpoint endpoint;
    QByteArray userName;
    QByteArray password;
    QString bearerToken;  // instead of the password
    SmtpEnvelope envelope;
    QByteArray payload;
    SmtpSettings settings;
    bool loginOnly = false;  // a sign-in check: stop after the login
};

// Awaits the reply to the step just sent; a 4xx/5xx ends the exchange, any other code but the expected
// one means we no longer understand each other.
QCoro::Task<SmtpReply> expect(SmtpConnection &connection, std::chrono::milliseconds limit, int expected, QString step) {
    SmtpReply reply = co_await connection.readReply(limit);
    if (reply.isFailure()) {
        throw SmtpReplyFailure(reply.code, step);
    }
    if (reply.code != expected && !(expected == 250 && reply.code == 251)) {
        throw core::ProtocolError(QStringLiteral("Unexpected SMTP reply %1 to %2").arg(reply.code).arg(step));
    }
    co_return reply;
}

QCoro::Task<> authenticatePlain(SmtpConnection &connection, const Submission &job) {
    // RFC 4616: authorization identity, NUL, authentication identity, NUL, password.
    const QByteArray response = job.userName + '\0' + job.userName + '\0' + job.password;
    connection.sendLine("AUTH PLAIN " + response.toBase64());
    co_await expect(connection, job.settings.replyTimeout, 235, QStringLiteral("AUTH PLAIN"));
}

QCoro::Task<> authenticateLogin(SmtpConnection &connection, const Submission &job) {
    connection.sendLine("AUTH LOGIN");
    co_await expect(connection, job.settings.replyTimeout, 334, QStringLiteral("AUTH LOGIN"));
    connection.sendLine(job.userName.toBase64());
    co_await expect(connection, job.settings.replyTimeout, 334, QStringLiteral("AUTH LOGIN user name"));
    connection.sendLine(job.password.toBase64());
    co_await expect(connection, job.settings.replyTimeout, 235, QStringLiteral("AUTH LOGIN password"));
}

// The mechanisms of the EHLO reply's "AUTH" line.
QList<QByteArray> authMechanisms(const SmtpReply &ehlo) {
    for (const QByteArray &line : ehlo.lines) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() > 1 && words.first().compare("AUTH", Qt::CaseInsensitive) == 0) {
            return words.mid(1);
        }
    }
    return {};
}

QCoro::Task<> authenticateBearer(SmtpConnection &connection, const Submission &job, const SmtpReply &ehlo) {
    const auto mechanism = oauth::chooseBearerMechanism(authMechanisms(ehlo));
    if (!mechanism) {
        throw core::ProtocolError(QStringLiteral("The SMTP server takes no bearer token"));
    }
    const QString user = QString::fromUtf8(job.userName);
    connection.sendLine("AUTH " + oauth::mechanismName(*mechanism) + ' ' +
                        oauth::bearerInitialResponse(*mechanism, user, job.bearerToken).toBase64());
    SmtpReply reply = co_await connection.readReply(job.settings.replyTimeout);
    if (reply.code == 334) {
        // The error challenge: answered so that the server sends its refusal.
        connection.sendLine(oauth::bearerErrorAnswer(*mechanism).toBase64());
        reply = co_await connection.readReply(job.settings.replyTimeout);
    }
    if (reply.code == 535) {
        throw oauth::InvalidToken(QStringLiteral("Bearer token refused"));
    }
    if (reply.isFailure()) {
        throw SmtpReplyFailure(reply.code, QStringLiteral("AUTH bearer"));
    }
    if (reply.code != 235) {
        throw core::ProtocolError(QStringLiteral("Unexpected SMTP reply %1 to AUTH bearer").arg(reply.code));
    }
}

QCoro::Task<> authenticate(SmtpConnection &connection, const Submission &job, const SmtpReply &ehlo) {
    if (!job.bearerToken.isEmpty()) {
        co_await authenticateBearer(connection, job, ehlo);
        co_return;
    }
    bool refused = false;
    try {
        co_await authenticatePlain(connection, job);
    } catch (const core::SmtpReplyError &) {
        // Only a refusal is worth a second mechanism; a dropped or silent connection is not.
        refused = true;
    }
    if (refused) {
        co_await authenticateLogin(connection, job);
    }
}

QCoro::Task<> exchange(SmtpConnection &connection, const Submission &job) {
    const auto &settings = job.settings;
    const bool implicitTls = job.endpoint.security == domain::ConnectionSecurity::ssl;
    co_await connection.open(job.endpoint.host, quint16(job.endpoint.port), implicitTls, settings.connectTimeout);
    co_await expect(connection, settings.replyTimeout, 220, QStringLiteral("greeting"));

    const QByteArray ehlo = "EHLO " + SmtpSender::heloName();
    connection.sendLine(ehlo);
    SmtpReply features = co_await expect(connection, settings.replyTimeout, 250, QStringLiteral("EHLO"));
    if (!implicitTls) {
        connection.sendLine("STARTTLS");
        co_await expect(connection, settings.replyTimeout, 220, QStringLiteral("STARTTLS"));
        co_await connection.startTls(settings.replyTimeout);
        connection.sendLine(ehlo);
        features = co_await expect(connection, settings.replyTimeout, 250, QStringLiteral("EHLO after STARTTLS"));
    }

    co_await authenticate(connection, job, features);
    if (job.loginOnly) {
        connection.sendLine("QUIT");
        co_return;
    }

    connection.sendLine("MAIL FROM:<" + job.envelope.mailFrom + "> BODY=8BITMIME");
    co_await expect(connection, settings.replyTimeout, 250, QStringLiteral("MAIL FROM"));
    for (const QByteArray &recipient : job.envelope.recipients) {
        connection.sendLine("RCPT TO:<" + recipient + '>');
        co_await expect(connection, settings.replyTimeout, 250, QStringLiteral("RCPT TO"));
    }
    connection.sendLine("DATA");
    co_await expect(connection, settings.replyTimeout, 354, QStringLiteral("DATA"));
    connection.sendRaw(job.payload);
    co_await connection.flush(settings.replyTimeout);
    // From here on the server may have the message: only its refusal says for sure that it was not taken.
    bool unconfirmed = false;
    try {
        co_await expect(connection, settings.replyTimeout, 250, QStringLiteral("end of data"));
    } catch (const core::SmtpReplyError &) {
        throw;
    } catch (const core::Error &) {
        unconfirmed = true;
    }
    if (unconfirmed) {
        throw SubmissionUnconfirmed(QStringLiteral("No answer to the message data"));
    }

    connection.sendLine("QUIT");
    try {
        co_await connection.readReply(settings.replyTimeout);
    } catch (const core::Error &) {
        // The message is accepted at this point; how the server says goodbye changes nothing.
    }
}

QCoro::Task<> submit(Submission job) {
    if (job.envelope.recipients.isEmpty() && !job.loginOnly) {
        throw SmtpReplyFailure(500, QStringLiteral("no recipients"));
    }
    auto connection = std::make_unique<SmtpConnection>(job.settings.tls);
    std::exception_ptr failure;
    try {
        co_await exchange(*connection, job);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        connection->abort();
        std::rethrow_exception(failure);
    }
    co_await connection->close(job.settings.replyTimeout);
}

// With a bearer token: one renewal and one more connection when the server refuses the token.
QCoro::Task<> submitWith(Submission job, mail::LoginSecret secret) {
    if (!secret.tokens) {
        job.password = secret.password.toUtf8();
        co_await submit(std::move(job));
        co_return;
    }
    job.bearerToken = co_await secret.tokens->current();
    bool refused = false;
    try {
        co_await submit(job);
    } catch (const oauth::InvalidToken &) {
        refused = true;
    }
    if (refused) {
        job.bearerToken = co_await secret.tokens->renew();
        co_await submit(std::move(job));
    }
}

}  // namespace

QSslConfiguration defaultSmtpTls() {
    // The file is read once; the system's configuration is taken afresh, as the rest of the client does.
    static const QList<QSslCertificate> extra = [] {
        if (config::extraCaFile.empty()) {
            return QList<QSslCertificate>{};
        }
        return QSslCertificate::fromPath(
            QString::fromUtf8(config::extraCaFile.data(), qsizetype(config::extraCaFile.size())), QSsl::Pem);
    }();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!extra.isEmpty()) {
        config.addCaCertificates(extra);
    }
    return config;
}

QByteArray SmtpSender::heloName() {
    // Fixed, so a server's logs show every client the same way; nothing about the user's machine leaks.
    return QByteArrayLiteral("mail-client.quillmar.app");
}

QCoro::Task<> SmtpSender::send(const domain::ServerEndpoint &endpoint, const QString &userName, const QString &password,
                               const mime::OutgoingPart &message) const {
    mail::LoginSecret secret{password, nullptr};
    co_await send(endpoint, userName, secret, message);
}

QCoro::Task<> SmtpSender::send(const domain::ServerEndpoint &endpoint, const QString &userName,
                               const mail::LoginSecret &secret, const mime::OutgoingPart &message) const {
    // Everything the exchange needs is copied into the coroutine before its first suspension, so neither the
    // caller's arguments nor this sender have to outlive it. Nothing leaves before the envelope checks out.
    Submission job;
    job.endpoint = endpoint;
    job.userName = userName.toUtf8();
    job.settings = m_settings;
    job.envelope = envelopeOf(message);
    job.payload = dataPayload(message.render());
    co_await submitWith(std::move(job), secret);
}

QCoro::Task<> SmtpSender::verifyLogin(const domain::ServerEndpoint &endpoint, const QString &userName,
                                      const QString &password) const {
    mail::LoginSecret secret{password, nullptr};
    co_await verifyLogin(endpoint, userName, secret);
}

QCoro::Task<> SmtpSender::verifyLogin(const domain::ServerEndpoint &endpoint, const QString &userName,
                                      const mail::LoginSecret &secret) const {
    Submission job;
    job.endpoint = endpoint;
    job.userName = userName.toUtf8();
    job.settings = m_settings;
    job.loginOnly = true;
    co_await submitWith(std::move(job), secret);
}

}  // namespace qm::data::smtp
