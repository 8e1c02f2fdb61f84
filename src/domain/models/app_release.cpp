/*
 * Reads one platform's release record from parsed JSON. A known member is used only when it is
 * text; otherwise the struct's default stays.
 */
#include "domain/models/app_release.h"

#include <nlohmann/json.hpp>

namespace qm::domain {

namespace {

// Any non-object input, such as null or an array, yields none for every key, so fromJson returns
// the defaults.
std::optional<QString> textAt(const nlohmann::ordered_json &json, const char *key) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

AppRelease AppRelease::fromJson(const nlohmann::ordered_json &json) {
    AppRelease release;
    release.version = textAt(json, "version").value_or(release.version);
    release.minimum = textAt(json, "minimum").value_or(release.minimum);
    release.url = textAt(json, "url").value_or(QString());
    // An absent or non-text sha256 stays none; a text value is lower-cased, so "AB12" becomes
    // "ab12".
    if (const auto digest = textAt(json, "sha256")) {
        release.sha256 = digest->toLower();
    }
    return release;
}

}  // namespace qm::domain
