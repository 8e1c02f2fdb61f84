#pragma once

// The accounts tests sign in with, in one place.

#include "domain/models/mail_account.h"
#include "domain/models/server_endpoint.h"

#include <QString>

#include <optional>

namespace qm::test {

// An account on the given servers; no outgoing server when none is named.
inline domain::MailAccount accountOn(const QString &email, domain::ServerEndpoint incoming,
                                     std::optional<domain::ServerEndpoint> outgoing = std::nullopt,
                                     const QString &provider = QStringLiteral("test")) {
    domain::MailAccount a;
    a.email = email;
    a.providerId = provider;
    a.incoming = std::move(incoming);
    if (outgoing) {
        a.outgoing = std::move(*outgoing);
    }
    return a;
}

// An account on made-up servers that nothing resolves: for code that never connects.
inline domain::MailAccount account(const QString &email) {
    return accountOn(email, {QStringLiteral("imap.test"), 993, domain::ConnectionSecurity::ssl},
                     domain::ServerEndpoint{QStringLiteral("smtp.test"), 587, domain::ConnectionSecurity::starttls});
}

// An account whose servers refuse at once (a closed loopback port).
inline domain::MailAccount offlineAccount(const QString &email) {
    const domain::ServerEndpoint refusing{QStringLiteral("127.0.0.1"), 1, domain::ConnectionSecurity::ssl};
    return accountOn(email, refusing, refusing);
}

}  // namespace qm::test
