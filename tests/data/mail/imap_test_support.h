/*
 * Helpers shared by the IMAP tests. Some build endpoints, connection options and accounts on the
 * shared mail stack with its certificates trusted. Two loopback fixtures cover failures: a server
 * that accepts and never speaks, and a port nothing listens on.
 */
#pragma once

#include "data/imap/connection.h"
#include "data/mail/imap_connector.h"
#include "domain/models/mail_account.h"
#include "support/accounts.h"
#include "support/mail_stack.h"

#include <QTcpServer>

namespace qm::test {

inline domain::ServerEndpoint imapEndpoint(domain::ConnectionSecurity security) {
    auto &stack = MailStack::shared();
    // `ssl` selects the implicit-TLS port, and every other value selects STARTTLS.
    const bool tls = security == domain::ConnectionSecurity::ssl;
    return {stack.imapHost(), tls ? stack.imapTlsPort() : stack.imapStarttlsPort(), security};
}

inline data::imap::ConnectionOptions fixtureOptions() {
    data::imap::ConnectionOptions options;
    options.ssl = MailStack::shared().sslConfiguration();
    return options;
}

// IMAP and SMTP both use STARTTLS on the stack's hosts and ports.
inline domain::MailAccount fixtureAccount(const QString &user) {
    auto &stack = MailStack::shared();
    return accountOn(
        stack.user(user).email, imapEndpoint(domain::ConnectionSecurity::starttls),
        domain::ServerEndpoint{stack.smtpHost(), stack.smtpStarttlsPort(), domain::ConnectionSecurity::starttls},
        QStringLiteral("fixture"));
}

// A peer that accepts connections and never says a word.
class SilentServer {
public:
    SilentServer() { m_server.listen(QHostAddress::LocalHost, 0); }
    domain::ServerEndpoint endpoint(domain::ConnectionSecurity security) const {
        return {QStringLiteral("127.0.0.1"), int(m_server.serverPort()), security};
    }

private:
    QTcpServer m_server;
};

// A loopback port with nothing listening on it.
inline int closedPort() {
    // Listening on port 0 reserves a free port. Closing the probe leaves that port with no
    // listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace qm::test
