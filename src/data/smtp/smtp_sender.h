#pragma once

#include "core/errors/errors.h"
#include "data/mail/login_secret.h"
#include "data/mime/outgoing_part.h"
#include "domain/models/server_endpoint.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace qm::data::smtp {

// The whole message went out, but the server's verdict on it never arrived or could not be read: it may have
// been accepted (and delivered) or not. Sending it again may deliver it twice.
class SubmissionUnconfirmed : public core::Error {
public:
    using Error::Error;
    const char *typeName() const noexcept override { return "SubmissionUnconfirmed"; }
};

// The system's authorities, plus the build's extra CA in demo builds (the local mail stack's SMTP server has a
// certificate from it). The same trust as IMAP and the registry.
QSslConfiguration defaultSmtpTls();

struct SmtpSettings {
    // Whom TLS trusts: defaultSmtpTls() in the application, a test CA in tests.
    QSslConfiguration tls = defaultSmtpTls();
    // TCP connect plus, for implicit TLS, the handshake.
    std::chrono::milliseconds connectTimeout{20'000};
    // Every reply, counted from the last progress in writing our own data.
    std::chrono::milliseconds replyTimeout{60'000};
};

// Submits one finished message over one short-lived SMTP connection: greeting, EHLO, STARTTLS (for
// starttls endpoints, never a clear-text fallback), AUTH PLAIN and then AUTH LOGIN when PLAIN is refused (or, with
// a bearer token, OAUTHBEARER or XOAUTH2 as the EHLO AUTH line offers), MAIL/RCPT/DATA, QUIT. The connection is
// closed on every path. A refused bearer token is renewed once and tried again on a new connection; a second
// refusal fails with oauth::InvalidToken.
//
// Failures: SmtpReplyError (a 4xx/5xx reply, carrying its code: see SmtpReplyFailure), IoError (connect,
// TLS, a dropped connection), TimeoutError, ProtocolError (a reply that is not SMTP), FormatError (an address
// that cannot be put in a command), SubmissionUnconfirmed (the message data was all sent, then the connection
// failed before its answer). No server text is logged or put into an error.
class SmtpSender {
public:
    // The name we give in EHLO: one fixed host in our own domain.
    static QByteArray heloName();

    SmtpSender() = default;
    explicit SmtpSender(SmtpSettings settings) : m_settings(std::move(settings)) {}

    const SmtpSettings &settings() const { return m_settings; }

    // Completes once the server has accepted the message and the connection is closed.
    QCoro::Task<> send(const domain::ServerEndpoint &endpoint, const QString &userName, const QString &password,
                       const mime::OutgoingPart &message) const;

    QCoro::Task<> send(const domain::ServerEndpoint &endpoint, const QString &userName, const mail::LoginSecret &secret,
                       const mime::OutgoingPart &message) const;

    // Greeting, STARTTLS where asked, and the login; then QUIT. Sends nothing else. Fails as send() does.
    QCoro::Task<> verifyLogin(const domain::ServerEndpoint &endpoint, const QString &userName,
                              const QString &password) const;
    QCoro::Task<> verifyLogin(const domain::ServerEndpoint &endpoint, const QString &userName,
                              const mail::LoginSecret &secret) const;

private:
    SmtpSettings m_settings;
};

}  // namespace qm::data::smtp
