#pragma once

#include "domain/models/server_endpoint.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace qm::domain {

struct MailProvider;

// A signed-in account. Accounts have no equality of their own: lookups compare `email` exactly.
struct MailAccount {
    QString email;            // login name and identity; the key of its password, session, folders and summaries
    QString providerId;       // id of the provider the servers came from
    ServerEndpoint incoming;  // IMAP
    ServerEndpoint outgoing;  // SMTP
    // The servers' login name when it is not the address (accounts set up by hand); empty means `email`.
    QString userName{};

    QString loginName() const { return userName.isEmpty() ? email : userName; }

    // TypeError for a missing or wrongly typed field; the endpoints' own FormatErrors pass through.
    static MailAccount fromJson(const nlohmann::ordered_json &json);
    static MailAccount fromProvider(const QString &email, const MailProvider &provider);
    nlohmann::ordered_json toJson() const;
};

}  // namespace qm::domain
