/*
 * Checks MailClassifier on three tasks: sorting a message into people, notifications or
 * newsletters from its sender and a header lookup, matching machine-like sender local parts, and
 * parsing Message-ID lists. The header cases use lookupOf, which answers with the first header of
 * a name, and they fix the rule order. List-Unsubscribe, List-Id and Precedence bulk or list give
 * newsletters. Failing those, Auto-Submitted other than no, Precedence junk or an automated local
 * part give notifications. Anything else is people.
 */
#include "domain/mail_classifier.h"

#include "header_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qm::domain;
using qm::test::Headers;
using qm::test::lookupOf;

namespace {

// Turning categories into text lets EXPECT_STREQ print readable names; "?" covers a value outside
// the three enumerators.
const char *nameOf(MailCategory category) {
    switch (category) {
        case MailCategory::people:
            return "people";
        case MailCategory::notifications:
            return "notifications";
        case MailCategory::newsletters:
            return "newsletters";
    }
    return "?";
}

// Presence of a list header is enough, even with an empty value. Precedence is trimmed and
// compared without case, but as a whole value, so "bulk mail" is not bulk. An empty Auto-Submitted
// counts as automated, while " No " in any case is ignored. Only the part of the sender before its
// first @ is tested against the pattern.
TEST(MailClassifier, HeaderRulesInOrder) {
    struct Case {
        const char *name;
        QString sender;
        Headers headers;
        MailCategory expected;
    };
    const auto people = MailCategory::people;
    const auto notifications = MailCategory::notifications;
    const auto newsletters = MailCategory::newsletters;
    const std::vector<Case> cases = {
        {"plain person", "ann@example.org", {{"Subject", "hi"}}, people},
        {"no headers at all", "ann@example.org", {}, people},
        {"empty sender, no list headers", "", {}, people},
        {"List-Unsubscribe with an empty value", "ann@example.org", {{"List-Unsubscribe", ""}}, newsletters},
        {"List-Id", "ann@example.org", {{"List-Id", "<dev.lists.example.org>"}}, newsletters},
        {"List-Id beats Auto-Submitted",
         "ann@example.org",
         {{"List-Id", "<x.example.org>"}, {"Auto-Submitted", "auto-generated"}},
         newsletters},
        {"list header beats a no-reply sender",
         "noreply@example.org",
         {{"List-Unsubscribe", "<mailto:u@x>"}},
         newsletters},
        {"Precedence bulk, spaced and capitalised", "ann@example.org", {{"Precedence", "  Bulk \t"}}, newsletters},
        {"Precedence list", "ann@example.org", {{"Precedence", "list"}}, newsletters},
        {"Precedence bulk beats Auto-Submitted",
         "ann@example.org",
         {{"Precedence", "bulk"}, {"Auto-Submitted", "auto-replied"}},
         newsletters},
        {"Precedence with another word", "ann@example.org", {{"Precedence", "first-class"}}, people},
        {"Precedence bulk only as part of the value", "ann@example.org", {{"Precedence", "bulk mail"}}, people},
        {"Auto-Submitted auto-generated", "ann@example.org", {{"Auto-Submitted", "auto-generated"}}, notifications},
        {"Auto-Submitted auto-replied", "ann@example.org", {{"Auto-Submitted", "Auto-Replied"}}, notifications},
        {"Auto-Submitted empty is not no", "ann@example.org", {{"Auto-Submitted", ""}}, notifications},
        {"Auto-Submitted No is ignored", "ann@example.org", {{"Auto-Submitted", " No "}}, people},
        {"Auto-Submitted no, but a no-reply sender", "noreply@example.org", {{"Auto-Submitted", "no"}}, notifications},
        {"Precedence junk", "ann@example.org", {{"Precedence", "JUNK"}}, notifications},
        {"Precedence junk loses to List-Id",
         "ann@example.org",
         {{"Precedence", "junk"}, {"List-Id", "x"}},
         newsletters},
        {"only the first header of a name counts",
         "ann@example.org",
         {{"Precedence", "first-class"}, {"Precedence", "bulk"}},
         people},
        {"sender without @ is all local part", "mailer-daemon", {}, notifications},
        {"a machine word in the domain does not count", "ann@noreply.example.org", {}, people},
        {"local part ends at the first @", "root@host@example.org", {}, notifications},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(nameOf(MailClassifier::classify(c.sender, lookupOf(c.headers))), nameOf(c.expected)) << c.name;
    }
}

// The spy records every header name it is asked for, lower-cased so the check does not depend on
// the casing the classifier uses.
TEST(MailClassifier, OnlyTheFourHeadersAreAsked) {
    std::vector<QString> asked;
    const HeaderLookup spy = [&](QStringView name) -> std::optional<QString> {
        asked.push_back(name.toString().toLower());
        return std::nullopt;
    };
    EXPECT_EQ(MailClassifier::classify("ann@example.org", spy), MailCategory::people);
    for (const auto &name : asked) {
        EXPECT_TRUE(name == "precedence" || name == "list-unsubscribe" || name == "list-id" || name == "auto-submitted")
            << name.toStdString();
    }
    // A default HeaderLookup holds no callable; the classifier must still return people rather
    // than call it.
    EXPECT_EQ(MailClassifier::classify("ann@example.org", HeaderLookup{}), MailCategory::people);
}

// The cases define the pattern. The whole local part must be one of noreply, no-reply, donotreply
// with either hyphen optional, notification or notifications, alert or alerts, mailer-daemon,
// postmaster, bounce or bounces, daemon, system, automate or automated, cron, or root. The word
// may be followed by one of + - _ . and any tag. Letters match in any case, a doubled hyphen or
// extra letters fail, and no white space may surround the word.
TEST(MailClassifier, AutomatedSenderPattern) {
    struct Case {
        QString local;
        bool automated;
    };
    const std::vector<Case> cases = {
        {"noreply", true},
        {"NO-REPLY", true},
        {"No-Reply", true},
        {"do-not-reply", true},
        {"donotreply", true},
        {"do-notreply", true},
        {"donot-reply", true},
        {"notification", true},
        {"notifications", true},
        {"alert", true},
        {"alerts+billing", true},
        {"mailer-daemon", true},
        {"MAILER-DAEMON", true},
        {"postmaster", true},
        {"bounce", true},
        {"bounces-12345", true},
        {"daemon", true},
        {"system", true},
        {"system-status-updates", true},
        {"automate", true},
        {"automated", true},
        {"cron", true},
        {"root", true},
        {"root.backup", true},
        {"noreply_eu", true},
        {"noreply.", true},  // the tag may be empty after its separator
        {"noreply-+x y", true},
        {"noreplyx", false},
        {"root2", false},
        {"johnsystem", false},
        {"systems", false},
        {"notificationss", false},
        {"no--reply", false},
        {"do--not-reply", false},
        {"no_reply", false},
        {"reply", false},
        {" noreply", false},
        {"noreply ", false},
        {"", false},
        {"alerts=x", false},
        // A "." never matches a line break, and the end of input is the end: no match before a final newline.
        {"noreply+a\nb", false},
        {"noreply\n", false},
        {QStringLiteral("alerts-\u2028"), false},
        // Only ASCII letters fold: neither the long s nor a Cyrillic look-alike counts.
        {QStringLiteral("\u017Fystem"), false},
        {QStringLiteral("ro\u043Et"), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MailClassifier::isAutomatedLocalPart(c.local), c.automated) << c.local.toStdString();
        const auto expected = c.automated ? MailCategory::notifications : MailCategory::people;
        // Each local part is also classified with no headers, so the pattern alone decides between
        // notifications and people.
        EXPECT_EQ(MailClassifier::classify(c.local + "@example.org", lookupOf({})), expected) << c.local.toStdString();
    }
}

// parseIds keeps every run of characters that starts with <, ends at the next >, has at least one
// character inside and contains no white space. A later < restarts the run, and an unterminated
// run is dropped. Text outside brackets is ignored, and brackets and case are kept. An @ is not
// required, as "<a>b>" gives "<a>".
TEST(MailClassifier, ParseIds) {
    struct Case {
        const char *name;
        std::optional<QString> value;
        QStringList ids;
    };
    // White space here follows Unicode, so the no-break space, em space and byte-order mark split
    // an id while U+0085 does not; non-ASCII and astral characters pass through whole.
    const std::vector<Case> cases = {
        {"none", std::nullopt, {}},
        {"empty", "", {}},
        {"one id", "<a1@example.org>", {"<a1@example.org>"}},
        {"two ids separated by a space", "<a@x> <b@y>", {"<a@x>", "<b@y>"}},
        {"adjacent ids", "<a@x><b@y>", {"<a@x>", "<b@y>"}},
        {"folded References", "<a@x>\r\n\t<b@y>\r\n <c@z>", {"<a@x>", "<b@y>", "<c@z>"}},
        {"bare id without brackets", "a1@example.org", {}},
        {"bracketed text with a space", "<a b@example.org>", {}},
        {"empty brackets", "<>", {}},
        {"text around an id", "(comment) <a@x> trailing", {"<a@x>"}},
        {"double brackets", "<<a@x>>", {"<a@x>"}},
        {"an opening bracket restarts", "<a<b@x>", {"<b@x>"}},
        {"closing bracket ends the id", "<a>b>", {"<a>"}},
        {"unterminated", "<a@x", {}},
        {"unterminated after an id", "<a@x> <b@y", {"<a@x>"}},
        {"space inside, then an id", "<a b> <c@d>", {"<c@d>"}},
        {"no-break space is white space", QStringLiteral("<a\u00A0b@x>"), {}},
        {"em space is white space", QStringLiteral("<a\u2003b@x>"), {}},
        {"byte-order mark is white space", QStringLiteral("<a\uFEFFb@x>"), {}},
        {"next line is not white space", QStringLiteral("<a\u0085b@x>"), {QStringLiteral("<a\u0085b@x>")}},
        {"non-ASCII id",
         QStringLiteral("<\u0645\u0631\u062D\u0628\u0627@x>"),
         {QStringLiteral("<\u0645\u0631\u062D\u0628\u0627@x>")}},
        {"astral characters", QStringLiteral("<\U0001F600@x>"), {QStringLiteral("<\U0001F600@x>")}},
        {"case kept", "<ABC@Example.ORG>", {"<ABC@Example.ORG>"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MailClassifier::parseIds(c.value), c.ids) << c.name;
    }
}

}  // namespace
