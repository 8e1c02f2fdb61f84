/*
 * Checks mailDirection and htmlVisibleText. The first test walks cases: plain text with more than
 * whitespace decides, otherwise the visible text of the HTML, and with only digits and punctuation
 * or no body the UI direction is returned. The second pins htmlVisibleText to two
 * regular-expression replacements, first on a table of edge cases, then on 20000 random strings
 * built from tricky pieces.
 */
#include "app/display/mail_direction.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace qm::app::display;
using qm::domain::MailDetail;

namespace {

constexpr auto LTR = Qt::LeftToRight;
constexpr auto RTL = Qt::RightToLeft;

// Either body may be absent; the tests below pass nullopt for that.
MailDetail mail(std::optional<QString> plain, std::optional<QString> html) {
    MailDetail detail;
    detail.plainText = std::move(plain);
    detail.html = std::move(html);
    return detail;
}

TEST(MailDirection, FromPlainTextOrVisibleHtml) {
    const QString arabic = QStringLiteral("مرحبا، هذه رسالة");
    struct Case {
        const char *name;
        MailDetail detail;
        Qt::LayoutDirection ui;
        Qt::LayoutDirection expected;
    };
    const std::vector<Case> cases = {
        {"arabic plain text in the English UI", mail(arabic, std::nullopt), LTR, RTL},
        {"english plain text in the Arabic UI", mail("Hello", std::nullopt), RTL, LTR},
        {"plain text wins over HTML", mail(arabic, "<p>Hello</p>"), LTR, RTL},
        {"blank plain text: the HTML decides", mail(" \r\n\t ", "<p>" + arabic + "</p>"), LTR, RTL},
        {"empty plain text: the HTML decides", mail("", "<p>Hello</p>"), RTL, LTR},
        {"style block full of Latin CSS",
         mail(std::nullopt,
              "<html><style type=\"text/css\">body { font-family: Arial; }\n p { color: red }</style>"
              "<body dir=\"rtl\"><p>" +
                  arabic + "</p></body></html>"),
         LTR, RTL},
        {"tag names in any case",
         mail(std::nullopt, "<STYLE>p{}</Style><SCRIPT>var x;</script><Head><title>Offer</title></HEAD>" + arabic), LTR,
         RTL},
        {"attributes and entities are not text",
         mail(std::nullopt, "<div class=\"wrapper\" style=\"margin:0\">&nbsp;&#8207;&rlm;" + arabic + "</div>"), LTR,
         RTL},
        {"latin text after the blocks", mail(std::nullopt, "<head><title>" + arabic + "</title></head>Hi"), RTL, LTR},
        {"unclosed style block stays text", mail(std::nullopt, "<style>p {} " + arabic), RTL, LTR},
        {"digits only: the UI direction", mail(std::nullopt, "<p>12:05 &amp; 42</p>"), RTL, RTL},
        {"no body at all", mail(std::nullopt, std::nullopt), RTL, RTL},
        {"no body at all, English UI", mail(std::nullopt, std::nullopt), LTR, LTR},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mailDirection(c.detail, c.ui), c.expected) << c.name;
    }
}

// The two replacements as written, run by a regular-expression engine.
QString byPatterns(QString html) {
    // Lazy with a backreference: a block ends at the first closing tag of its own name, an opening
    // tag only has to start with the name, as "<header>" does, and a closing tag with a space
    // never matches. Dot matches newlines, so blocks span lines.
    static const QRegularExpression blocks(
        QStringLiteral("<(style|script|head)[^>]*>.*?</\\1>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tagsAndEntities(QStringLiteral("<[^>]*>|&[^;]+;"));
    // Blocks go first, so their removal can join an & and a ; across the gap:
    // "&x<style>;</style>;" becomes "&x ;", which the second pass turns into " ".
    html.replace(blocks, QStringLiteral(" "));
    html.replace(tagsAndEntities, QStringLiteral(" "));
    return html;
}

TEST(MailDirection, VisibleTextMatchesThePatterns) {
    struct Case {
        const char *name;
        QString html;
        QString visible;
    };
    const std::vector<Case> cases = {
        {"shortest block body", "<style>a</style>b<style>c</style>", " b "},
        {"closing tag must match the opening one", "<style>a</script>b</style>c", " c"},
        {"\"<header>\" opens a head block", "<header>x</header>y</head>z", " z"},
        {"closing tag with a space does not close", "<style>a</style >b", " a b"},
        {"unclosed tag is text", "a <b c", "a <b c"},
        {"entity needs a body", "&; &x;", "&;  "},
        {"entity reaches to the next semicolon", "&a b<c>d;e", " e"},
        {"tag inside a would-be entity", "x & y <i>;</i>", "x   "},
        {"block removal can form an entity", "&x<style>;</style>;", " "},
    };
    for (const auto &c : cases) {
        // A mismatch here means the expected text in the table is wrong, not the code.
        EXPECT_EQ(byPatterns(c.html), c.visible) << c.name << " (the table itself is wrong)";
        EXPECT_EQ(htmlVisibleText(c.html), c.visible) << c.name;
    }

    const std::vector<QString> pieces = {
        "<",      ">",        "&",        ";",       "/",         "style", "STYLE", "Script", "head",
        "header", "</style>", "</STYLE>", "</head>", "</script>", "</",    "a",     " ",      QStringLiteral("م"),
        "\n",     "<style>",
    };
    // Fixed seed 7, so a failing string is the same on every run; each string has 0 to 13 pieces,
    // the empty string included.
    QRandomGenerator random(7);
    for (int round = 0; round < 20000; ++round) {
        QString html;
        const int count = static_cast<int>(random.bounded(14));
        for (int k = 0; k < count; ++k) {
            html += pieces[random.bounded(static_cast<quint32>(pieces.size()))];
        }
        ASSERT_EQ(htmlVisibleText(html), byPatterns(html)) << html.toStdString();
    }
}

}  // namespace
