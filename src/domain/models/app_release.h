#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace qm::domain {

// The newest release for one platform, as the registry's version answer describes it.
struct AppRelease {
    QString version = QStringLiteral("0.0.0");
    QString minimum = QStringLiteral("0.0.0");  // the oldest version still supported
    QString url;                                // where the installer is downloaded from
    std::optional<QString> sha256;              // 64 hexadecimal digits, lower case

    // Members that are absent or not text take their defaults; "notes" is accepted and ignored.
    static AppRelease fromJson(const nlohmann::ordered_json &json);

    friend bool operator==(const AppRelease &, const AppRelease &) = default;
};

}  // namespace qm::domain
