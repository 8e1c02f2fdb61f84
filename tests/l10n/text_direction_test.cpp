/*
 * Checks how the reading direction of a text is found. The direction of the first strongly
 * directional code point decides, and the caller's fallback is used only when the text has none.
 * strongDirectionOf classifies a single code point by fixed ranges: a few ranges are
 * right-to-left, others are left-to-right, and the rest, including every code point above U+FFFF,
 * is neutral. byPatterns restates the same rule as two regular expressions. A random test compares
 * the two, so that any edge of a range written differently in the two forms shows up.
 */
#include "l10n/text_direction.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

using namespace qm::l10n;

namespace {

constexpr auto LTR = Qt::LeftToRight;
constexpr auto RTL = Qt::RightToLeft;

// Builds the string one UTF-16 unit at a time, so that unpaired surrogates, which a valid string
// literal cannot hold, can go into a test text.
QString units(std::initializer_list<char16_t> list) {
    QString s;
    for (char16_t u : list) {
        s += QChar(u);
    }
    return s;
}

TEST(TextDirection, FirstStrongCharacterDecides) {
    struct Case {
        const char *name;
        QString text;
        Qt::LayoutDirection expected;  // with a fallback of each kind, unless the text has no strong character
    };
    const std::vector<Case> cases = {
        {"latin", "Hello", LTR},
        {"arabic", QStringLiteral("مرحبا بك"), RTL},
        {"hebrew", QStringLiteral("שלום"), RTL},
        {"greek", QStringLiteral("Ελληνικά"), LTR},
        {"japanese", QStringLiteral("日本語"), LTR},
        {"digits then arabic", QStringLiteral("123 — مرحبا"), RTL},
        {"latin before arabic", QStringLiteral("(Re) abc مرحبا"), LTR},
        {"arabic before latin", QStringLiteral("« مرحبا » hello"), RTL},
        {"arabic presentation form", QStringLiteral("\uFEFB"), RTL},
        {"hebrew presentation form", QStringLiteral("\uFB1D"), RTL},
        {"n'ko", QStringLiteral("\u07CA"), RTL},
        // Arabic-Indic digits lie in the Arabic block and count as Arabic.
        {"arabic-indic digits", QStringLiteral("١٤:٠٥"), RTL},
        // Above U+FFFF nothing is classified: an emoji or a mathematical letter is neutral, so the Arabic after
        // it decides. Read as UTF-16 units, the high surrogate would fall into a left-to-right range.
        {"emoji then arabic", QStringLiteral("\U0001F600 مرحبا"), RTL},
        {"astral letter then arabic", QStringLiteral("\U0001D538 مرحبا"), RTL},
        {"astral then latin", QStringLiteral("\U0001F600 ok"), LTR},
        // A lone surrogate is not a character pair; as a unit it lies in a left-to-right range.
        {"lone high surrogate", units({0xD83D, u' ', 0x0645}), LTR},
        {"lone low surrogate", units({0xDE00, 0x0645}), LTR},
    };
    for (const auto &c : cases) {
        // Each text is run with both fallbacks, which shows the fallback is ignored once a strong
        // character has been found.
        EXPECT_EQ(textDirection(c.text, LTR), c.expected) << c.name;
        EXPECT_EQ(textDirection(c.text, RTL), c.expected) << c.name;
    }
}

TEST(TextDirection, WithoutStrongCharacterTheFallbackApplies) {
    // None of these has a strong code point. The right-to-left mark is neutral here, so it yields
    // the fallback rather than right-to-left. The multiplication and division signs are gaps
    // inside the Latin-1 letters.
    const std::vector<QString> texts = {
        "",
        "   ",
        "12:05",
        "(!) 42 — ...",
        QStringLiteral("\u200F"),
        QStringLiteral("\u00D7\u00F7"),
        QStringLiteral("\U0001F600\U0001F44D"),
    };
    for (const auto &text : texts) {
        EXPECT_EQ(textDirection(text, LTR), LTR) << text.toStdString();
        EXPECT_EQ(textDirection(text, RTL), RTL) << text.toStdString();
    }
}

TEST(TextDirection, RangeBoundaries) {
    struct Case {
        char32_t codePoint;
        StrongDirection expected;
    };
    // Each pair sits on the two sides of one range edge. For example, 0x0590 is still
    // left-to-right while 0x0591 starts the right-to-left range, and 0xFFFF is left-to-right while
    // 0x10000 is neutral.
    const std::vector<Case> cases = {
        {U'@', StrongDirection::neutral},       {U'A', StrongDirection::leftToRight},
        {U'[', StrongDirection::neutral},       {U'z', StrongDirection::leftToRight},
        {0x00BF, StrongDirection::neutral},     {0x00C0, StrongDirection::leftToRight},
        {0x00D7, StrongDirection::neutral},     {0x00F7, StrongDirection::neutral},
        {0x02B8, StrongDirection::leftToRight}, {0x02B9, StrongDirection::neutral},
        {0x02FF, StrongDirection::neutral},     {0x0300, StrongDirection::leftToRight},
        {0x0590, StrongDirection::leftToRight}, {0x0591, StrongDirection::rightToLeft},
        {0x07FF, StrongDirection::rightToLeft}, {0x0800, StrongDirection::leftToRight},
        {0x1FFF, StrongDirection::leftToRight}, {0x2000, StrongDirection::neutral},
        {0x2BFF, StrongDirection::neutral},     {0x2C00, StrongDirection::leftToRight},
        {0xFB1C, StrongDirection::leftToRight}, {0xFB1D, StrongDirection::rightToLeft},
        {0xFDFD, StrongDirection::rightToLeft}, {0xFDFE, StrongDirection::leftToRight},
        {0xFE6F, StrongDirection::leftToRight}, {0xFE70, StrongDirection::rightToLeft},
        {0xFEFC, StrongDirection::rightToLeft}, {0xFEFD, StrongDirection::leftToRight},
        {0xFFFF, StrongDirection::leftToRight}, {0x10000, StrongDirection::neutral},
        {0x10900, StrongDirection::neutral},    {0x1E900, StrongDirection::neutral},
    };
    for (const auto &c : cases) {
        // On failure the code point is printed in hexadecimal, to match the range edges above.
        EXPECT_EQ(strongDirectionOf(c.codePoint), c.expected) << std::hex << static_cast<unsigned>(c.codePoint);
    }
}

// The two patterns as written for the reading direction, run by a code-point regular-expression engine.
Qt::LayoutDirection byPatterns(const QString &text, Qt::LayoutDirection fallback) {
    // The left-to-right ranges, written as the body of a character class. They are the same edges
    // that strongDirectionOf is tested against.
    static const QString ltr = QStringLiteral(
        "A-Za-z\\x{00C0}-\\x{00D6}\\x{00D8}-\\x{00F6}\\x{00F8}-\\x{02B8}\\x{0300}-\\x{0590}\\x{0800}-\\x{1FFF}"
        "\\x{2C00}-\\x{FB1C}\\x{FDFE}-\\x{FE6F}\\x{FEFD}-\\x{FFFF}");
    static const QString rtl = QStringLiteral("\\x{0591}-\\x{07FF}\\x{FB1D}-\\x{FDFD}\\x{FE70}-\\x{FEFC}");
    // The pattern matches when any number of code points that are not left-to-right are followed
    // by a right-to-left one, meaning the first strong code point is right-to-left. For "(Re) abc"
    // followed by Arabic, the neutral "(" is passed, "R" is left-to-right and not right-to-left,
    // so the match fails there.
    static const QRegularExpression startsRtl(QStringLiteral("^[^%1]*[%2]").arg(ltr, rtl));
    static const QRegularExpression startsLtr(QStringLiteral("^[^%1]*[%2]").arg(rtl, ltr));
    // At most one of the two patterns can match, since each stops at the first strong code point.
    // The order of the checks therefore does not change the result.
    if (startsRtl.match(text).hasMatch()) {
        return RTL;
    }
    // QRegularExpression matches by code point, so a surrogate pair counts as one astral code
    // point that lies outside both classes and is passed over as neutral.
    if (startsLtr.match(text).hasMatch()) {
        return LTR;
    }
    return fallback;
}

TEST(TextDirection, AgreesWithThePatternsOnRandomText) {
    // Characters on both sides of every range edge, neutral ones, and characters beyond U+FFFF.
    const std::vector<char32_t> alphabet = {
        U' ',   U'1',   U'@',   U'A',   U'z',   0x00BF, 0x00C0,  0x00D7,  0x02B8,  0x02B9, 0x02FF,
        0x0300, 0x0590, 0x0591, 0x0645, 0x07FF, 0x0800, 0x2000,  0x2C00,  0xFB1C,  0xFB1D, 0xFDFD,
        0xFDFE, 0xFE6F, 0xFE70, 0xFEFC, 0xFEFD, 0xFFFD, 0x10900, 0x1F600, 0x1D538,
    };
    // A fixed seed gives the same texts on every run, so a failure can be reproduced.
    QRandomGenerator random(20240305);
    for (int round = 0; round < 5000; ++round) {
        QString text;
        // Lengths run from 0 to 5, so the empty text is tested as well.
        const int length = static_cast<int>(random.bounded(6));
        for (int k = 0; k < length; ++k) {
            // Only valid code points are drawn, so every generated text is well-formed UTF-16 and
            // both methods see the same code points.
            const char32_t c = alphabet[random.bounded(static_cast<quint32>(alphabet.size()))];
            text += QString::fromUcs4(&c, 1);
        }
        // Biased towards neutral starts, so that later characters get to decide.
        if (random.bounded(2)) {
            text.prepend(QStringLiteral("1 "));
        }
        // ASSERT stops at the first disagreement instead of repeating it across thousands of
        // rounds.
        ASSERT_EQ(textDirection(text, LTR), byPatterns(text, LTR)) << text.toStdString();
        ASSERT_EQ(textDirection(text, RTL), byPatterns(text, RTL)) << text.toStdString();
    }
}

}  // namespace
