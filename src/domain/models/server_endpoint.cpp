/*
 * Converts server endpoints between JSON and the struct, parses and prints security names, and
 * hashes endpoints. fromJson checks host, then port, then security, and throws FormatError at the
 * first failure. toJson writes the same three keys, with security as the text
 * parseConnectionSecurity accepts.
 */
#include "domain/models/server_endpoint.h"

#include "core/errors/errors.h"

#include <nlohmann/json.hpp>

namespace qm::domain {

using nlohmann::ordered_json;

namespace {

// The value's own text: a string as it is, anything else (null, numbers, lists) as its JSON text.
QString valueText(const ordered_json &value) {
    // Used only for error text, so the offending value is visible. For example, null shows as
    // "Unknown security \"null\"".
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

}  // namespace

// Case-sensitive: "ssl", "TLS" and numbers all throw.
ConnectionSecurity parseConnectionSecurity(const ordered_json &value) {
    if (value.is_string()) {
        const auto &text = value.get_ref<const std::string &>();
        if (text == "SSL") {
            return ConnectionSecurity::ssl;
        }
        if (text == "STARTTLS") {
            return ConnectionSecurity::starttls;
        }
    }
    throw core::FormatError(QStringLiteral("Unknown security \"%1\"").arg(valueText(value)));
}

QString connectionSecurityText(ConnectionSecurity security) {
    // With two enumerators, anything other than ssl prints STARTTLS.
    return security == ConnectionSecurity::ssl ? QStringLiteral("SSL") : QStringLiteral("STARTTLS");
}

ServerEndpoint ServerEndpoint::fromJson(const ordered_json &json) {
    const auto invalid = [] { return core::FormatError(QStringLiteral("Invalid server endpoint")); };
    if (!json.is_object()) {
        throw invalid();
    }
    const auto host = json.find("host");
    if (host == json.end() || !host->is_string() || host->get_ref<const std::string &>().empty()) {
        throw invalid();
    }
    // Only a JSON integer counts: 993.0 and "993" are rejected.
    const auto port = json.find("port");
    if (port == json.end() || !port->is_number_integer()) {
        throw invalid();
    }
    // Non-negative JSON integers parse as unsigned, negative ones as signed.
    const auto within = [](auto value) { return value >= 1 && value <= 65535; };
    // The generic lambda compares each branch in its own type, so no sign conversion occurs. For
    // example, 0 and 65536 fail, and -1 parses as signed and fails the lower bound.
    const bool inRange =
        port->is_number_unsigned() ? within(port->get<std::uint64_t>()) : within(port->get<std::int64_t>());
    if (!inRange) {
        throw invalid();
    }
    const auto security = json.find("security");
    ServerEndpoint endpoint;
    endpoint.host = QString::fromStdString(host->get<std::string>());
    // The range check has already limited the port to 1..65535, so narrowing to int loses nothing.
    endpoint.port = static_cast<int>(port->get<std::int64_t>());
    // A missing key is passed as JSON null, so it reaches the same FormatError with the text
    // "null".
    endpoint.security = parseConnectionSecurity(security == json.end() ? ordered_json() : *security);
    return endpoint;
}

ordered_json ServerEndpoint::toJson() const {
    ordered_json json = ordered_json::object();
    json["host"] = host.toStdString();
    json["port"] = port;
    json["security"] = connectionSecurityText(security).toStdString();
    return json;
}

// Combines exactly the three fields the defaulted operator== compares, so equal endpoints hash
// alike.
size_t qHash(const ServerEndpoint &endpoint, size_t seed) noexcept {
    return qHashMulti(seed, endpoint.host, endpoint.port, static_cast<int>(endpoint.security));
}

}  // namespace qm::domain
