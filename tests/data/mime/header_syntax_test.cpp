// Header blocks, RFC 5322 address lists and dates.

#include "data/mime/address_list.h"
#include "data/mime/header_list.h"
#include "data/mime/mail_date.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace qm::data::mime {
namespace {

using domain::MailPerson;

MailPerson person(const QString &email, std::optional<QString> name = std::nullopt) {
    return MailPerson{email, std::move(name)};
}

// Unfolding removes each line break but keeps the whitespace that opens the continuation, so
// "first" followed by "  continued" gives "first  continued". CRLF and bare LF endings are mixed
// in the one block.
TEST(HeaderBlock, UnfoldsSkipsGarbageAndFindsFirstOfName) {
    // Only five fields come out of this block. The colonless line with its tab continuation and
    // the line with no name before its colon produce nothing, and the final line ends without a
    // line break.
    const QByteArray block =
        "Subject: first\r\n"
        "  continued\r\n"
        "garbage line without colon\r\n"
        "\tits continuation\r\n"
        "X-Empty:\n"
        "subject: second\n"
        "Obsolete-Form  : spaced\n"
        ": no name\n"
        "To: a@example.com,\n"
        "\tb@example.com";
    const HeaderList headers = parseHeaderBlock(block);
    // Lookup ignores case. value() yields the first field of a name, and values() yields all of
    // them in block order.
    EXPECT_EQ(headers.value("SUBJECT"), QByteArray("first  continued"));
    EXPECT_EQ(headers.values("subject"), (QList<QByteArray>{"first  continued", "second"}));
    // A field with nothing after the colon is present with an empty value, unlike the absent Cc,
    // which tests false.
    EXPECT_EQ(headers.value("x-empty"), QByteArray(""));
    EXPECT_EQ(headers.value("Obsolete-Form"), QByteArray("spaced"));
    EXPECT_EQ(headers.value("To"), QByteArray("a@example.com,\tb@example.com"));
    EXPECT_FALSE(headers.value("Cc"));
    EXPECT_EQ(headers.fields().size(), 5);
}

// An indented first line has no field to continue, so it is read as a field of its own with the
// indent dropped. The unindented "name=..." line joins the value that ended in ';' with one space,
// while "Hello" after it joins nothing and adds no field.
TEST(HeaderBlock, OddFoldingKeepsTheFields) {
    const HeaderList headers = parseHeaderBlock(
        " Subject: indented first line\n"
        "Content-Type: application/zip; x-mode=0600;\n"
        "name=\"a.zip\"\n"
        "Hello");
    EXPECT_EQ(headers.value("Subject"), QByteArray("indented first line"));
    EXPECT_EQ(headers.value("Content-Type"), QByteArray("application/zip; x-mode=0600; name=\"a.zip\""));
    EXPECT_EQ(headers.fields().size(), 2);
}

TEST(HeaderBlock, BoundsOfTheHeaderBlock) {
    // headerEnd is where the header text stops, before the line break ahead of the blank line or
    // body, and bodyStart is the first body byte. In crlf, "B: 2" ends at 10 and the blank CRLF
    // pair ends at 14; in noBody both sit at the input's end, 6.
    struct Case {
        const char *name;
        QByteArray entity;
        qsizetype headerEnd;
        qsizetype bodyStart;
    };
    // In wrappedParameter, "name=x" extends the header to 12 and the body begins at "D", 13. In
    // foldedFirstLine, the indented first line still counts, which gives 10 and 12. An indented
    // line without a colon, as in indentedBodyWithoutHeaders, leaves both at 0.
    const Case cases[] = {
        {"crlf", "A: 1\r\nB: 2\r\n\r\nbody", 10, 14},
        {"bareLf", "A: 1\n\nbody", 4, 6},
        {"mixed", "A: 1\n\r\nbody", 4, 7},
        {"noBody", "A: 1\r\n", 6, 6},
        {"emptyFirst", "\r\nbody", 0, 2},
        {"empty", "", 0, 0},
        // Blocks that end without the empty line: the body starts with the line that cannot be a header.
        {"runsIntoBody", "A: 1\nHello there\n\nmore", 4, 5},
        {"runsIntoBoundary", "A: 1\r\n--b\r\n", 4, 6},
        {"noHeaderLine", "body only\n", 0, 0},
        {"foldedFirstLine", " A: 1\nB: 2\n\nx", 10, 12},
        {"indentedBodyWithoutHeaders", "  just text\n", 0, 0},
        {"wrappedParameter", "C: a;\nname=x\nD\n", 12, 13},
        {"unwrappedTextAfterParameters", "C: a;\nHello\n", 5, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderBounds bounds = findHeaderBounds(c.entity);
        EXPECT_EQ(bounds.headerEnd, c.headerEnd);
        EXPECT_EQ(bounds.bodyStart, c.bodyStart);
    }
}

// Display names are expected from quoted strings, RFC 2047 encoded words, raw UTF-8 or, without
// angle brackets, a trailing comment, while a comment beside an angle address is dropped. Group
// names and routes vanish but group members are listed. Empty entries and stray closers are
// skipped, and an unterminated quote makes the rest of the input one nameless address.
TEST(AddressList, ParsingTable) {
    struct Case {
        const char *name;
        QByteArray raw;
        QList<MailPerson> persons;
    };
    const Case cases[] = {
        {"bare", "ana@example.org", {person("ana@example.org")}},
        {"nameAddr", "Ana Lima <ana@example.org>", {person("ana@example.org", "Ana Lima")}},
        {"quotedWithComma",
         "\"Lima, Ana\" <ana@example.org>, bo@example.org",
         {person("ana@example.org", "Lima, Ana"), person("bo@example.org")}},
        {"escapedQuote", "\"Ana \\\"AL\\\" Lima\" <ana@example.org>", {person("ana@example.org", "Ana \"AL\" Lima")}},
        {"encodedName",
         "=?UTF-8?B?2LPYp9ix2Kk=?= <sara@example.sa>",
         {person("sara@example.sa", QStringLiteral(u"سارة"))}},
        {"encodedInsideQuotes",
         "\"=?iso-8859-1?q?Jos=E9?=\" <jose@example.es>",
         {person("jose@example.es", QStringLiteral(u"José"))}},
        {"adjacentEncodedWords", "=?utf-8?q?Ana?= =?utf-8?q?_Lima?= <a@x.org>", {person("a@x.org", "Ana Lima")}},
        {"oldCommentForm", "ana@example.org (Ana Lima)", {person("ana@example.org", "Ana Lima")}},
        {"commentIgnoredWithAngle", "Ana (work) <ana@example.org>", {person("ana@example.org", "Ana")}},
        {"nestedComment", "a@x.org (outer (inner) text)", {person("a@x.org", "outer (inner) text")}},
        {"group",
         "Team: a@x.org, \"B\" <b@x.org>;, c@x.org",
         {person("a@x.org"), person("b@x.org", "B"), person("c@x.org")}},
        {"emptyGroup", "undisclosed-recipients:;", {}},
        {"route", "<@relay.example,@other.example:ana@example.org>", {person("ana@example.org")}},
        {"spacesInAddress", "ana @ example . org", {person("ana@example.org")}},
        {"missingCommas", "A <a@x.org> B <b@x.org>", {person("a@x.org", "A"), person("b@x.org", "B")}},
        {"emptyEntries", ", ,a@x.org,,, ,", {person("a@x.org")}},
        {"strayClosers", "a@x.org) >, b@x.org", {person("a@x.org"), person("b@x.org")}},
        {"emptyDisplayName", "\"\" <a@x.org>", {person("a@x.org")}},
        {"unterminated", "\"Ana <ana@example.org", {person("Ana <ana@example.org")}},
        {"rawUtf8Name", "Jos\xc3\xa9 <jose@example.es>", {person("jose@example.es", QStringLiteral(u"José"))}},
        {"empty", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseAddressList(QByteArrayView(c.raw)), c.persons);
    }
}

TEST(AddressList, LongRunsOfSeparatorsAndOpenersStayCorrect) {
    // Inputs that make a backtracking parser go quadratic; here they must simply parse.
    QByteArray commas(300000, ',');
    commas.append("a@x.org");
    EXPECT_EQ(parseAddressList(QByteArrayView(commas)), QList<MailPerson>{person("a@x.org")});

    QByteArray openers;
    for (int i = 0; i < 100000; ++i) {
        openers.append("<a");
    }
    // A hundred thousand unclosed openers must still come out as exactly one entry; only the count
    // is checked.
    EXPECT_EQ(parseAddressList(QByteArrayView(openers)).size(), 1);

    QByteArray many;
    for (int i = 0; i < 20000; ++i) {
        many.append("\"N\" <n" + QByteArray::number(i) + "@x.org>, ");
    }
    const auto persons = parseAddressList(QByteArrayView(many));
    // The trailing ", " after the last entry adds no empty person.
    ASSERT_EQ(persons.size(), 20000);
    EXPECT_EQ(persons.last(), person("n19999@x.org", "N"));
}

// Offsets are subtracted to reach UTC, so 14:07:09 at -0130 is 15:37:09Z, and EST and PDT add five
// and seven hours. A missing zone is read as UTC, the years 25 and 125 become 2025 while 99
// becomes 1999, and second 60 becomes 59.
TEST(MailDate, ParsingTable) {
    struct Case {
        const char *name;
        QByteArray raw;
        QString utc;  // ISO form in UTC; empty when unreadable
    };
    const Case cases[] = {
        {"full", "Tue, 03 Jun 2025 14:07:09 +0200", "2025-06-03T12:07:09Z"},
        {"noDayName", "3 Jun 2025 14:07:09 -0130", "2025-06-03T15:37:09Z"},
        {"noSeconds", "Tue, 3 Jun 2025 14:07 +0000", "2025-06-03T14:07:00Z"},
        {"zoneComment", "Tue, 3 Jun 2025 14:07:09 +0200 (CEST)", "2025-06-03T12:07:09Z"},
        {"obsoleteZoneEst", "Tue, 3 Jun 2025 14:07:09 EST", "2025-06-03T19:07:09Z"},
        {"obsoleteZonePdt", "Tue, 3 Jun 2025 14:07:09 PDT", "2025-06-03T21:07:09Z"},
        {"gmt", "Tue, 3 Jun 2025 14:07:09 GMT", "2025-06-03T14:07:09Z"},
        {"militaryZone", "Tue, 3 Jun 2025 14:07:09 Z", "2025-06-03T14:07:09Z"},
        {"missingZone", "Tue, 3 Jun 2025 14:07:09", "2025-06-03T14:07:09Z"},
        {"twoDigitYear", "3 Jun 25 14:07 +0000", "2025-06-03T14:07:00Z"},
        {"twoDigitOldYear", "3 Jun 99 14:07 +0000", "1999-06-03T14:07:00Z"},
        {"threeDigitYear", "3 Jun 125 14:07 +0000", "2025-06-03T14:07:00Z"},
        {"fullNames", "Tuesday, 3 June 2025 14:07:09 +0000", "2025-06-03T14:07:09Z"},
        {"asctime", "Tue Jun  3 14:07:09 2025", "2025-06-03T14:07:09Z"},
        {"leapSecond", "30 Jun 2025 23:59:60 +0000", "2025-06-30T23:59:59Z"},
        {"colonZone", "3 Jun 2025 14:07:09 +02:00", "2025-06-03T12:07:09Z"},
        {"extraBlanks", "  Tue ,  3   Jun   2025   14:07:09   +0200  ", "2025-06-03T12:07:09Z"},
        {"badDay", "32 Jun 2025 14:07:09 +0000", ""},
        {"badHour", "3 Jun 2025 25:07:09 +0000", ""},
        {"noTime", "3 Jun 2025", ""},
        {"garbage", "yesterday", ""},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseMailDate(c.raw);
        if (c.utc.isEmpty()) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime);
        EXPECT_EQ(parsed->toUTC().toString(Qt::ISODate), c.utc);
    }
}

// The day carries no leading zero, and the offset printed is the value's own: 5 * 3600 + 1800
// seconds prints as +0530.
TEST(MailDate, FormatsWithItsOwnOffsetAndReadsBack) {
    const QDateTime east(QDate(2026, 1, 5), QTime(9, 4, 3), QTimeZone(5 * 3600 + 1800));
    EXPECT_EQ(formatMailDate(east), QByteArray("Mon, 5 Jan 2026 09:04:03 +0530"));
    const QDateTime west(QDate(2025, 12, 31), QTime(23, 0, 0), QTimeZone(-8 * 3600));
    EXPECT_EQ(formatMailDate(west), QByteArray("Wed, 31 Dec 2025 23:00:00 -0800"));
    EXPECT_EQ(parseMailDate(formatMailDate(west))->toUTC(), west.toUTC());
}

}  // namespace
}  // namespace qm::data::mime
