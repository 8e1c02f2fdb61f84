#pragma once

#include <QHashFunctions>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>

namespace qm::domain {

// Transport security of a server connection. There is no plain-text value: every connection is encrypted.
enum class ConnectionSecurity {
    ssl,       // TLS from the first byte
    starttls,  // plain connection upgraded with STARTTLS before login
};

// Accepts exactly "SSL" and "STARTTLS"; anything else (a missing value included) is a FormatError.
ConnectionSecurity parseConnectionSecurity(const nlohmann::ordered_json &value);
// "SSL" or "STARTTLS".
QString connectionSecurityText(ConnectionSecurity security);

// One server: host, port and transport security.
struct ServerEndpoint {
    QString host;
    int port = 0;
    ConnectionSecurity security = ConnectionSecurity::ssl;

    // FormatError "Invalid server endpoint" for a bad host or port (checked before the security value).
    static ServerEndpoint fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const ServerEndpoint &, const ServerEndpoint &) = default;
};

size_t qHash(const ServerEndpoint &endpoint, size_t seed = 0) noexcept;

}  // namespace qm::domain

template <>
struct std::hash<qm::domain::ServerEndpoint> {
    size_t operator()(const qm::domain::ServerEndpoint &endpoint) const noexcept { return qm::domain::qHash(endpoint); }
};
