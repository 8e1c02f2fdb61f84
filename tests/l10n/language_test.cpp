/*
 * Checks how the interface language is chosen from a list of preferred locales, how locale names
 * are reduced to a canonical language code, and that the built-in table of deprecated codes is
 * consistent. The cases show the rules that resolveLanguage keeps: the first entry whose language
 * is supported decides, and when none is supported the result is Arabic. Only the language subtag
 * counts, with letter case ignored. Script, region, POSIX encoding and modifier suffixes are
 * dropped, and deprecated codes are replaced before the comparison.
 */
#include "l10n/language.h"
#include "l10n/deprecated_language_codes.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <vector>

using namespace qm::l10n;

namespace {

TEST(Language, ResolvedFromPreferredLanguages) {
    struct Case {
        const char *name;
        QStringList preferred;
        Language expected;
    };
    // "iw" is rewritten to "he", which is unsupported, so it falls through to the next entry or to
    // Arabic. It is never taken as English.
    const std::vector<Case> cases = {
        {"French, then British English", {"fr", "en-GB"}, Language::en},
        {"French only falls back to Arabic", {"fr"}, Language::ar},
        {"Egyptian Arabic", {"ar-EG"}, Language::ar},
        {"no preference at all", {}, Language::ar},
        {"first supported one decides", {"de-DE", "ar-SA", "en-US"}, Language::ar},
        {"English before Arabic", {"en-US", "ar"}, Language::en},
        {"Hebrew by its old code is still Hebrew", {"iw"}, Language::ar},
        {"old Hebrew code, then English", {"iw-IL", "en"}, Language::en},
        {"POSIX form", {"en_US.UTF-8"}, Language::en},
        {"POSIX modifier", {"ar@latn"}, Language::ar},
        {"letter case ignored", {"EN-us"}, Language::en},
        {"script and region ignored", {"en-Latn-GB"}, Language::en},
        // Only the whole language subtag counts: Mapuche ("arn") is not Arabic, "eng" is not "en".
        {"longer code sharing a prefix", {"arn-CL", "eng", "en"}, Language::en},
        {"C locale", {"C"}, Language::ar},
        {"empty entry", {"", "en"}, Language::en},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(resolveLanguage(c.preferred), c.expected) << c.name;
    }
}

TEST(Language, LanguageCodesAreCanonicalised) {
    struct Case {
        const char *localeName;
        const char *expected;
    };
    // Unknown, empty and one-letter codes come back unchanged. "iwa" stays as it is, so a code is
    // replaced only when the whole subtag matches a table entry, not a prefix of it.
    const std::vector<Case> cases = {
        {"iw", "he"},    {"IW_il", "he"}, {"in-ID", "id"}, {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},
        {"aam", "aas"},  {"drw", "prs"},  {"tie", "ras"},  {"yuu", "yug"}, {"kzj", "dtp"}, {"he", "he"},
        {"en-GB", "en"}, {"ar", "ar"},    {"", ""},        {"x", "x"},     {"iwa", "iwa"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(canonicalLanguageCode(QString::fromLatin1(c.localeName)), QString::fromLatin1(c.expected))
            << c.localeName;
    }
}

TEST(Language, DeprecatedCodeTableIsWellFormed) {
    // Every code on either side of the table must be two or three lowercase letters.
    static const QRegularExpression code(QStringLiteral("^[a-z]{2,3}$"));
    QSet<QString> deprecated;
    // The first pass gathers all old codes, so that the second pass can reject a replacement that
    // is itself deprecated.
    for (const auto &[old, current] : kDeprecatedLanguageCodes) {
        // Each view is copied with its explicit length, so nothing depends on a terminator after
        // it.
        deprecated.insert(QString::fromLatin1(old.data(), static_cast<qsizetype>(old.size())));
    }
    // The count is taken from a set, so a duplicated old code would lower it and fail the test.
    EXPECT_EQ(deprecated.size(), 78);
    for (const auto &[oldView, currentView] : kDeprecatedLanguageCodes) {
        const QString old = QString::fromLatin1(oldView.data(), static_cast<qsizetype>(oldView.size()));
        const QString current = QString::fromLatin1(currentView.data(), static_cast<qsizetype>(currentView.size()));
        SCOPED_TRACE(old.toStdString());
        EXPECT_TRUE(code.match(old).hasMatch());
        EXPECT_TRUE(code.match(current).hasMatch());
        // One step reaches a current code: no replacement is itself deprecated.
        EXPECT_FALSE(deprecated.contains(current));
        // currentLanguageCode must map each old code to its table entry in a single lookup.
        EXPECT_EQ(currentLanguageCode(old), current);
    }
    // A supported language listed as deprecated would be rewritten into a code that
    // resolveLanguage no longer recognises.
    for (const char *supported : {"ar", "en"}) {
        EXPECT_FALSE(deprecated.contains(QString::fromLatin1(supported)));
    }
}

}  // namespace
