#pragma once

#include "domain/models/server_endpoint.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace qm::domain {

// A mail provider as the registry and the stored catalog describe it.
struct MailProvider {
    QString id;
    QString name;
    int priority = 100;  // ascending: the lowest is tried first
    ServerEndpoint incoming;
    ServerEndpoint outgoing;

    // FormatError "Provider without id" / "Expected an object", or the endpoints' own errors. A missing or
    // wrongly typed name falls back to the id, a priority that is not an integer to 100.
    static MailProvider fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const MailProvider &, const MailProvider &) = default;
};

}  // namespace qm::domain
