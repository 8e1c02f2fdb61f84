#pragma once

#include "data/imap/connection.h"
#include "data/mail/login_secret.h"
#include "domain/models/server_endpoint.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace qm::data::mail {

enum class ImapLoginResult { success, wrongCredentials, unreachable };

// Opens logged-in IMAP connections and checks logins. Stateless apart from its connection options (time
// limits and TLS trust), so one serves the whole application.
class ImapConnector {
public:
    explicit ImapConnector(imap::ConnectionOptions options = defaultOptions());

    // The system's trust, plus the build's extra CA (demo builds only; empty in release builds).
    static imap::ConnectionOptions defaultOptions();

    // Connect (20 s for the connection and handshake), STARTTLS when the endpoint asks for it, LOGIN.
    // On failure the connection is closed quietly and the error passed on.
    QCoro::Task<imap::ConnectionPtr> connect(domain::ServerEndpoint endpoint, QString username, QString password) const;
    // The same with either secret. A bearer token the server refuses is renewed once and tried again on the
    // same connection; a second refusal fails with oauth::InvalidToken, a refused grant with TokenRefused.
    QCoro::Task<imap::ConnectionPtr> connect(domain::ServerEndpoint endpoint, QString username,
                                             LoginSecret secret) const;
    // LOGOUT when logged in, then close; network, protocol and time-out failures are swallowed.
    static QCoro::Task<> closeQuietly(imap::ConnectionPtr connection);
    // A refused command means wrong credentials; a socket, TLS or time-out failure means unreachable.
    QCoro::Task<ImapLoginResult> verify(domain::ServerEndpoint endpoint, QString username, QString password) const;
    // A refused bearer token counts as wrong credentials.
    QCoro::Task<ImapLoginResult> verify(domain::ServerEndpoint endpoint, QString username, LoginSecret secret) const;

    const imap::ConnectionOptions &options() const { return m_options; }

private:
    imap::ConnectionOptions m_options;
};

}  // namespace qm::data::mail
