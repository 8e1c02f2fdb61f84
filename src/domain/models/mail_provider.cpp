#include "domain/models/mail_provider.h"

#include "core/errors/errors.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace qm::domain {

using nlohmann::ordered_json;

namespace {

constexpr int defaultPriority = 100;

const ordered_json *find(const ordered_json &json, const char *key) {
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

const ordered_json &objectAt(const ordered_json &json, const char *key) {
    const auto *value = find(json, key);
    if (value == nullptr || !value->is_object()) {
        throw core::FormatError(QStringLiteral("Expected an object"));
    }
    return *value;
}

int priorityOf(const ordered_json *value) {
    if (value == nullptr || !value->is_number_integer()) {
        return defaultPriority;
    }
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        return v <= std::uint64_t(std::numeric_limits<int>::max()) ? int(v) : defaultPriority;
    }
    const auto v = value->get<std::int64_t>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? int(v) : defaultPriority;
}

}  // namespace

MailProvider MailProvider::fromJson(const ordered_json &json) {
    if (!json.is_object()) {
        throw core::FormatError(QStringLiteral("Expected an object"));
    }
    // "provider" is an older spelling of "id", read only when "id" is absent or null.
    const auto *id = find(json, "id");
    if (id == nullptr || id->is_null()) {
        id = find(json, "provider");
    }
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string &>().empty()) {
        throw core::FormatError(QStringLiteral("Provider without id"));
    }
    MailProvider provider;
    provider.id = QString::fromStdString(id->get<std::string>());
    const auto *name = find(json, "name");
    provider.name =
        name != nullptr && name->is_string() ? QString::fromStdString(name->get<std::string>()) : provider.id;
    provider.priority = priorityOf(find(json, "priority"));
    provider.incoming = ServerEndpoint::fromJson(objectAt(json, "incoming"));
    provider.outgoing = ServerEndpoint::fromJson(objectAt(json, "outgoing"));
    return provider;
}

ordered_json MailProvider::toJson() const {
    ordered_json json = ordered_json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["priority"] = priority;
    json["incoming"] = incoming.toJson();
    json["outgoing"] = outgoing.toJson();
    return json;
}

}  // namespace qm::domain
