/*
 * Converts an account to and from its stored JSON form. Reading needs email, providerId and both
 * endpoints with the right JSON types, and throws TypeError otherwise. userName is optional both
 * ways: it is written only when non-empty and read only when it is text.
 */
#include "domain/models/mail_account.h"

#include "core/errors/errors.h"
#include "domain/models/mail_provider.h"

#include <nlohmann/json.hpp>

namespace qm::domain {

using nlohmann::ordered_json;

namespace {

// Finds a required member and checks its type with the given nlohmann predicate, such as
// is_string. The form words go into the error, as in "Account field "email" is not a text".
const ordered_json &member(const ordered_json &json, const char *key, bool (ordered_json::*isForm)() const noexcept,
                           const char *form) {
    const auto it = json.find(key);
    if (it == json.end() || !((*it).*isForm)()) {
        throw core::TypeError(
            QStringLiteral("Account field \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(form)));
    }
    return *it;
}

}  // namespace

MailAccount MailAccount::fromJson(const ordered_json &json) {
    if (!json.is_object()) {
        throw core::TypeError(QStringLiteral("Account is not an object"));
    }
    MailAccount account;
    account.email =
        QString::fromStdString(member(json, "email", &ordered_json::is_string, "a text").get<std::string>());
    account.providerId =
        QString::fromStdString(member(json, "providerId", &ordered_json::is_string, "a text").get<std::string>());
    account.incoming = ServerEndpoint::fromJson(member(json, "incoming", &ordered_json::is_object, "an object"));
    account.outgoing = ServerEndpoint::fromJson(member(json, "outgoing", &ordered_json::is_object, "an object"));
    // Optional: older stores never have it, and older readers skip it.
    if (const auto it = json.find("userName"); it != json.end() && it->is_string()) {
        account.userName = QString::fromStdString(it->get<std::string>());
    }
    return account;
}

MailAccount MailAccount::fromProvider(const QString &email, const MailProvider &provider) {
    // Aggregate order is email, providerId, incoming, outgoing. userName stays empty, so loginName
    // falls back to the address.
    return MailAccount{email, provider.id, provider.incoming, provider.outgoing};
}

ordered_json MailAccount::toJson() const {
    ordered_json json = ordered_json::object();
    json["email"] = email.toStdString();
    json["providerId"] = providerId.toStdString();
    json["incoming"] = incoming.toJson();
    json["outgoing"] = outgoing.toJson();
    // An empty userName is left out, and fromJson reads a missing one back as empty, so the round
    // trip gives the same account.
    if (!userName.isEmpty()) {
        json["userName"] = userName.toStdString();
    }
    return json;
}

}  // namespace qm::domain
