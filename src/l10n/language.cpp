/*
 * Maps between the Language enum and its codes, and picks the interface language from locale
 * names. A locale name is cut to its leading subtag, lower-cased and passed through the sorted
 * deprecated-code table before matching, and resolveLanguage tries each preference in turn.
 */
#include "l10n/language.h"

#include "l10n/deprecated_language_codes.h"

#include <QLocale>

#include <algorithm>

namespace qm::l10n {

namespace {

constexpr bool tableIsSorted() {
    for (std::size_t i = 1; i < kDeprecatedLanguageCodes.size(); ++i) {
        if (!(kDeprecatedLanguageCodes[i - 1].first < kDeprecatedLanguageCodes[i].first)) {
            return false;
        }
    }
    return true;
}
// std::lower_bound in currentLanguageCode needs this order, and a duplicate key also fails the
// strict less-than check.
static_assert(tableIsSorted(), "the deprecated-code table must stay sorted for binary search");

}  // namespace

QString languageCode(Language language) {
    switch (language) {
        case Language::ar:
            return QStringLiteral("ar");
        case Language::en:
            return QStringLiteral("en");
    }
    return {};
}

std::optional<Language> languageFromCode(QStringView code) {
    if (code == u"ar") {
        return Language::ar;
    }
    if (code == u"en") {
        return Language::en;
    }
    return std::nullopt;
}

bool isRightToLeft(Language language) {
    return language == Language::ar;
}

QString currentLanguageCode(QStringView languageCode) {
    const QByteArray key = languageCode.toLatin1();
    const std::string_view wanted{key.constData(), static_cast<std::size_t>(key.size())};
    // The search yields the first entry not below the code, and only an exact match is replaced:
    // "iw" finds {"iw", "he"} and gives "he". The table is lower-case, so "IW" stays as it is.
    const auto it = std::lower_bound(kDeprecatedLanguageCodes.begin(), kDeprecatedLanguageCodes.end(), wanted,
                                     [](const auto &entry, std::string_view code) { return entry.first < code; });
    if (it != kDeprecatedLanguageCodes.end() && it->first == wanted) {
        return QString::fromLatin1(it->second.data(), static_cast<qsizetype>(it->second.size()));
    }
    return languageCode.toString();
}

QString canonicalLanguageCode(QStringView localeName) {
    // BCP 47 ("en-GB"), ICU/POSIX ("en_GB", "en_GB.UTF-8", "sr@latin"): the language is what comes first.
    qsizetype end = 0;
    while (end < localeName.size()) {
        const QChar c = localeName[end];
        if (c == u'-' || c == u'_' || c == u'.' || c == u'@') {
            break;
        }
        ++end;
    }
    // "IW_il" stops at '_', becomes "iw", then "he". A name that starts with a separator gives an
    // empty code.
    return currentLanguageCode(localeName.left(end).toString().toLower());
}

Language resolveLanguage(const QStringList &preferredLocales) {
    for (const QString &locale : preferredLocales) {
        if (const auto language = languageFromCode(canonicalLanguageCode(locale))) {
            return *language;
        }
    }
    return kSupportedLanguages.front();
}

Language systemLanguage() {
    return resolveLanguage(QLocale::system().uiLanguages());
}

}  // namespace qm::l10n
