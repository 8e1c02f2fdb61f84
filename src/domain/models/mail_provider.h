#pragma once

#include "domain/models/server_endpoint.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace qm::domain {

// How a provider that signs in with OAuth 2.0 is reached: both endpoints are HTTPS URLs.
struct OAuthSettings {
    QString authorizationEndpoint;
    QString tokenEndpoint;
    QString clientId;
    QStringList scopes;

    friend bool operator==(const OAuthSettings &, const OAuthSettings &) = default;
};

// A mail provider as the registry and the stored catalog describe it.
struct MailProvider {
    QString id;
    QString name;
    int priority = 100;  // ascending: the lowest is tried first
    ServerEndpoint incoming;
    ServerEndpoint outgoing;
    // Set for providers that take OAuth 2.0 instead of a password. An "oauth" member that is not complete
    // (both endpoints over HTTPS and a client id) is ignored, as are its unknown members.
    std::optional<OAuthSettings> oauth = std::nullopt;

    // FormatError "Provider without id" / "Expected an object", or the endpoints' own errors. A missing or
    // wrongly typed name falls back to the id, a priority that is not an integer to 100.
    static MailProvider fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const MailProvider &, const MailProvider &) = default;
};

}  // namespace qm::domain
