/*
 * Parses provider list JSON into providers paired with address hints. It normalizes the hint
 * strings and orders the providers by priority.
 */
#include "data/providers/provider_list.h"

#include "core/errors/errors.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace qm::data::providers {

using nlohmann::ordered_json;

namespace {

// Returns the named array's string members, trimmed and lower-cased. A missing key, a non-array
// value and non-string elements all give nothing. For example, [" Mail.Example.COM. ", 7] gives
// ["mail.example.com"].
QStringList lowerCaseTexts(const ordered_json &object, const char *key) {
    QStringList texts;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        return texts;
    }
    for (const auto &element : *it) {
        if (element.is_string()) {
            QString text = QString::fromStdString(element.get<std::string>()).trimmed().toLower();
            // "example.com." and ".example.com" name the same domain as "example.com".
            while (text.endsWith(QLatin1Char('.'))) {
                text.chop(1);
            }
            while (text.startsWith(QLatin1Char('.'))) {
                text.remove(0, 1);
            }
            // Strings made only of dots or spaces end up empty here and are skipped.
            if (!text.isEmpty()) {
                texts.append(text);
            }
        }
    }
    return texts;
}

}  // namespace

ProviderHints readHints(const ordered_json &providerObject) {
    if (!providerObject.is_object()) {
        return {};
    }
    return {lowerCaseTexts(providerObject, "domains"), lowerCaseTexts(providerObject, "mxSuffixes")};
}

QList<KnownProvider> parseKnownProviders(const QString &text) {
    ordered_json json;
    try {
        json = ordered_json::parse(text.toStdString());
    } catch (const nlohmann::json::exception &) {
        throw core::FormatError(QStringLiteral("Invalid JSON"));
    }
    // find is only called on an object; any other top-level value is reported as a missing list.
    const auto list = json.is_object() ? json.find("providers") : json.end();
    if (!json.is_object() || list == json.end() || !list->is_array()) {
        throw core::FormatError(QStringLiteral("Missing providers list"));
    }
    QList<KnownProvider> known;
    for (const auto &element : *list) {
        if (element.is_object()) {
            known.append({domain::MailProvider::fromJson(element), readHints(element)});
        }
    }
    // The sort is stable, so providers with priorities [2, 1, 2], in list order A, B, C, come out
    // as B, A, C.
    std::stable_sort(known.begin(), known.end(), [](const KnownProvider &a, const KnownProvider &b) {
        return a.provider.priority < b.provider.priority;
    });
    return known;
}

// Drops the hints and keeps the sorted order.
QList<domain::MailProvider> providersOf(const QList<KnownProvider> &known) {
    QList<domain::MailProvider> providers;
    providers.reserve(known.size());
    for (const auto &k : known) {
        providers.append(k.provider);
    }
    return providers;
}

QList<domain::MailProvider> parseProviderList(const QString &text) {
    return providersOf(parseKnownProviders(text));
}

}  // namespace qm::data::providers
