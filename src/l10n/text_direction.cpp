#include "l10n/text_direction.h"

#include <QChar>

namespace qm::l10n {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Letters and marks of left-to-right scripts.
constexpr Range kLeftToRight[] = {
    {U'A', U'Z'},     {U'a', U'z'},     {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02B8},
    {0x0300, 0x0590}, {0x0800, 0x1FFF}, {0x2C00, 0xFB1C}, {0xFDFE, 0xFE6F}, {0xFEFD, 0xFFFF},
};

// Hebrew, Arabic, Syriac, Thaana, N'Ko and the Hebrew and Arabic presentation forms.
constexpr Range kRightToLeft[] = {
    {0x0591, 0x07FF},
    {0xFB1D, 0xFDFD},
    {0xFE70, 0xFEFC},
};

template <std::size_t N>
constexpr bool contains(const Range (&ranges)[N], char32_t c) {
    for (const Range &r : ranges) {
        if (c >= r.first && c <= r.last) {
            return true;
        }
    }
    return false;
}

}  // namespace

StrongDirection strongDirectionOf(char32_t c) {
    if (contains(kRightToLeft, c)) {
        return StrongDirection::rightToLeft;
    }
    if (contains(kLeftToRight, c)) {
        return StrongDirection::leftToRight;
    }
    return StrongDirection::neutral;
}

Qt::LayoutDirection textDirection(QStringView text, Qt::LayoutDirection fallback) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        // A well-formed pair is one character beyond U+FFFF; a lone surrogate stays the unit it is.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        switch (strongDirectionOf(c)) {
            case StrongDirection::rightToLeft:
                return Qt::RightToLeft;
            case StrongDirection::leftToRight:
                return Qt::LeftToRight;
            case StrongDirection::neutral:
                break;
        }
    }
    return fallback;
}

}  // namespace qm::l10n
