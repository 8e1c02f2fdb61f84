/*
 * Hands out one text set per language and lists every fixed-text accessor. forLanguage maps a code
 * through languageFromCode to of, which returns function-local statics built on first use.
 * fixedTexts expands the same QM_APP_FIXED_TEXTS list that declares the accessors, so the table
 * always matches the interface.
 */
#include "l10n/app_localizations.h"

#include "core/errors/errors.h"
#include "l10n/app_localizations_ar.h"
#include "l10n/app_localizations_en.h"

#include <array>

namespace qm::l10n {

const AppLocalizations &AppLocalizations::of(Language language) {
    static const AppLocalizationsAr arabic;
    static const AppLocalizationsEn english;
    switch (language) {
        case Language::ar:
            return arabic;
        case Language::en:
            return english;
    }
    // Reached only for a Language value that matches no case above.
    throw core::StateError(QStringLiteral("No texts for this language"));
}

const AppLocalizations &AppLocalizations::forLanguage(QStringView languageCode) {
    if (const auto language = languageFromCode(languageCode)) {
        return of(*language);
    }
    // Only supported languages are ever offered, so reaching this is a programming error.
    throw core::StateError(QStringLiteral("Unsupported language: ") + languageCode.toString());
}

std::span<const AppLocalizations::FixedText> AppLocalizations::fixedTexts() {
// Each entry pairs the accessor's name as a string with a member pointer. (set.*entry.text)() then
// gives that text from any language's set.
#define QM_TEXT_ENTRY(name) FixedText{#name, &AppLocalizations::name},
    static const std::array entries{QM_APP_FIXED_TEXTS(QM_TEXT_ENTRY)};
#undef QM_TEXT_ENTRY
    return entries;
}

}  // namespace qm::l10n
