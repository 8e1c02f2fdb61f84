#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace qm::l10n {

// The languages of the interface, in the order of preference used when the system names none of them.
enum class Language {
    ar,
    en,
};

inline constexpr std::array<Language, 2> kSupportedLanguages{Language::ar, Language::en};

// "ar" or "en".
QString languageCode(Language language);
// The supported language with this exact (lower-case) language code, if any.
std::optional<Language> languageFromCode(QStringView code);
// Arabic runs right to left; this is the direction of the whole interface.
bool isRightToLeft(Language language);

// The language subtag of a locale name such as "en-GB", "pt_BR.UTF-8" or "sr-Latn@latin", lower-cased and with a
// deprecated code replaced by its current one ("iw-IL" gives "he").
QString canonicalLanguageCode(QStringView localeName);

// The current code for a deprecated language code, or the code itself when it is not deprecated.
QString currentLanguageCode(QStringView languageCode);

// The interface language for the system's preferred languages, most preferred first: the first whose language
// code is a supported one decides; with none of them (or an empty list) the first supported language, Arabic.
// The tray menu, which follows only the system's first preference, passes a list of that one entry.
Language resolveLanguage(const QStringList &preferredLocales);

// The same rule over the system's own list (QLocale::uiLanguages()).
Language systemLanguage();

}  // namespace qm::l10n
