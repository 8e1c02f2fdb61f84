#pragma once

#include <QStringView>
#include <Qt>

namespace qm::l10n {

// Whether a character starts right-to-left or left-to-right text. Only the Basic Multilingual Plane is
// classified; characters above U+FFFF (emoji, historic scripts) are neutral, as are digits and punctuation.
enum class StrongDirection {
    neutral,
    leftToRight,
    rightToLeft,
};

StrongDirection strongDirectionOf(char32_t codePoint);

// Reading direction of a text from its first strongly directional character: Hebrew, Arabic, Syriac, Thaana and
// N'Ko letters and the Hebrew and Arabic presentation forms read right to left; Latin, Greek, Cyrillic, CJK and
// most other letters left to right. A text with neither (digits, punctuation, empty) takes `fallback`, which is
// the direction of the interface. Characters are read as code points, so a surrogate pair is one character.
Qt::LayoutDirection textDirection(QStringView text, Qt::LayoutDirection fallback);

}  // namespace qm::l10n
