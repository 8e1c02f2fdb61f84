#pragma once

#include "domain/mail_classifier.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace qm::test {

using Headers = std::vector<std::pair<QString, QString>>;

// A lookup as the IMAP layer gives one: the first header of that name, names compared case-insensitively.
inline domain::HeaderLookup lookupOf(Headers headers) {
    return [headers = std::move(headers)](QStringView name) -> std::optional<QString> {
        for (const auto &[key, value] : headers) {
            if (name.compare(key, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return std::nullopt;
    };
}

}  // namespace qm::test
