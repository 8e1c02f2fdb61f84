/*
 * Reads and writes a mail provider's catalog entry as ordered JSON. fromJson checks that the input
 * is an object, settles the id (taking the older "provider" key when needed), then fills name,
 * priority, the two endpoints through ServerEndpoint::fromJson and the optional OAuth settings.
 * Any failure is thrown as core::FormatError. toJson writes the same keys in the order fromJson
 * reads them, and it writes the oauth member only when it is set.
 */
#include "domain/models/mail_provider.h"

#include "core/errors/errors.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace qm::domain {

using nlohmann::ordered_json;

namespace {

// Used for a missing, non-integer or out-of-range priority. It matches the struct's default of
// 100.
constexpr int defaultPriority = 100;

// Returns a pointer rather than an iterator, so absence is a null that callers can pass along. The
// pointer stays valid only while `json` lives.
const ordered_json *find(const ordered_json &json, const char *key) {
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

// A missing key and a non-object value give the same message, which does not name the endpoint at
// fault.
const ordered_json &objectAt(const ordered_json &json, const char *key) {
    const auto *value = find(json, key);
    if (value == nullptr || !value->is_object()) {
        throw core::FormatError(QStringLiteral("Expected an object"));
    }
    return *value;
}

// Floats and strings such as 2.5 or "5" give 100. A negative value such as -5 parses as signed and
// is kept, so it sorts ahead of default providers.
int priorityOf(const ordered_json *value) {
    if (value == nullptr || !value->is_number_integer()) {
        return defaultPriority;
    }
    // The JSON library stores non-negative integers as unsigned. For example, 3000000000 exceeds
    // 2147483647 and falls back to 100.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        return v <= std::uint64_t(std::numeric_limits<int>::max()) ? int(v) : defaultPriority;
    }
    const auto v = value->get<std::int64_t>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? int(v) : defaultPriority;
}

// A missing or non-string value gives an empty string, which oauthOf then rejects.
QString textAt(const ordered_json &json, const char *key) {
    const auto *value = find(json, key);
    return value != nullptr && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

bool isHttpsUrl(const QString &text) {
    return text.startsWith(QLatin1String("https://")) && text.size() > 8;
}

// Every field is read before anything is checked, so any missing piece yields nullopt instead of a
// throw. Non-string scopes are dropped, and a missing scopes array leaves the list empty, which is
// still accepted.
std::optional<OAuthSettings> oauthOf(const ordered_json *value) {
    if (value == nullptr || !value->is_object()) {
        return std::nullopt;
    }
    OAuthSettings oauth;
    oauth.authorizationEndpoint = textAt(*value, "authorizationEndpoint");
    oauth.tokenEndpoint = textAt(*value, "tokenEndpoint");
    oauth.clientId = textAt(*value, "clientId");
    if (const auto *scopes = find(*value, "scopes"); scopes != nullptr && scopes->is_array()) {
        for (const auto &scope : *scopes) {
            if (scope.is_string()) {
                oauth.scopes.append(QString::fromStdString(scope.get<std::string>()));
            }
        }
    }
    if (!isHttpsUrl(oauth.authorizationEndpoint) || !isHttpsUrl(oauth.tokenEndpoint) || oauth.clientId.isEmpty()) {
        return std::nullopt;
    }
    return oauth;
}

}  // namespace

// Checks run in order: object, id, incoming, outgoing. A bad incoming endpoint is reported even
// when outgoing is bad too.
MailProvider MailProvider::fromJson(const ordered_json &json) {
    if (!json.is_object()) {
        throw core::FormatError(QStringLiteral("Expected an object"));
    }
    // "provider" is an older spelling of "id", read only when "id" is absent or null.
    const auto *id = find(json, "id");
    if (id == nullptr || id->is_null()) {
        id = find(json, "provider");
    }
    // An "id" that is present but not a string (for example 5) throws without consulting
    // "provider". Only an absent or null id falls back.
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string &>().empty()) {
        throw core::FormatError(QStringLiteral("Provider without id"));
    }
    MailProvider provider;
    provider.id = QString::fromStdString(id->get<std::string>());
    const auto *name = find(json, "name");
    // An empty string is still a string, so "" is kept as the name rather than replaced by the id.
    provider.name =
        name != nullptr && name->is_string() ? QString::fromStdString(name->get<std::string>()) : provider.id;
    provider.priority = priorityOf(find(json, "priority"));
    provider.incoming = ServerEndpoint::fromJson(objectAt(json, "incoming"));
    provider.outgoing = ServerEndpoint::fromJson(objectAt(json, "outgoing"));
    provider.oauth = oauthOf(find(json, "oauth"));
    return provider;
}

// Always writes "id" and never "provider". When OAuth is set, its scopes are always written as an
// array, even an empty one.
ordered_json MailProvider::toJson() const {
    ordered_json json = ordered_json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["priority"] = priority;
    json["incoming"] = incoming.toJson();
    json["outgoing"] = outgoing.toJson();
    if (oauth) {
        ordered_json object = ordered_json::object();
        object["authorizationEndpoint"] = oauth->authorizationEndpoint.toStdString();
        object["tokenEndpoint"] = oauth->tokenEndpoint.toStdString();
        object["clientId"] = oauth->clientId.toStdString();
        ordered_json scopes = ordered_json::array();
        for (const QString &scope : oauth->scopes) {
            scopes.push_back(scope.toStdString());
        }
        object["scopes"] = scopes;
        json["oauth"] = object;
    }
    return json;
}

}  // namespace qm::domain
