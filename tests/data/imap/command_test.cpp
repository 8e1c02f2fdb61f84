// Command building (quoting, literals, UID sets) and modified UTF-7.

#include "data/imap/command.h"
#include "data/imap/modified_utf7.h"
#include "response_dump.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qm::data::imap {
namespace {

// A string is quoted unless it holds 8-bit bytes, CR, LF or NUL. In that case it becomes a literal
// {n}, and the command splits into one segment per literal. Backslash and quote are escaped inside
// the quotes.
TEST(Command, StringsGoQuotedOrAsLiterals) {
    struct Case {
        const char *name;
        QByteArray argument;
        QList<QByteArray> segments;
    };
    const Case cases[] = {
        {"plain", "user@example.org", {"A1 X \"user@example.org\"\r\n"}},
        {"empty", "", {"A1 X \"\"\r\n"}},
        {"quoteAndBackslash", R"(say "hi" \o/)", {"A1 X \"say \\\"hi\\\" \\\\o/\"\r\n"}},
        {"spacesAndParens", "a (b) {c}", {"A1 X \"a (b) {c}\"\r\n"}},
        {"eightBit", "p\xc3\xa4ss", {"A1 X {5}\r\n", "p\xc3\xa4ss\r\n"}},
        {"lineBreak", "one\r\ntwo", {"A1 X {8}\r\n", "one\r\ntwo\r\n"}},
        {"bareLineFeed", "a\nb", {"A1 X {3}\r\n", "a\nb\r\n"}},
        {"nul", QByteArray("a\0b", 3), {"A1 X {3}\r\n", QByteArray("a\0b\r\n", 5)}},
        {"injectionAttempt", "x\r\nA2 DELETE INBOX", {"A1 X {18}\r\n", "x\r\nA2 DELETE INBOX\r\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Command("X").string(c.argument).segments("A1"), c.segments);
    }
    // Plain ASCII of 5000 bytes still goes as a literal. 4096 bytes stays quoted in one segment,
    // so the limit lies between the two.
    const QByteArray longText(5000, 'a');
    EXPECT_EQ(Command("X").string(longText).segments("A1"), (QList<QByteArray>{"A1 X {5000}\r\n", longText + "\r\n"}));
    EXPECT_EQ(Command("X").string(QByteArray(4096, 'a')).segments("A1").size(), 1);
}

TEST(Command, SegmentsSplitAtEachLiteral) {
    // The second string has 8-bit bytes and a CR, 8 bytes in all, so it becomes a literal, and the
    // segment before it ends with {8}.
    EXPECT_EQ(Command("LOGIN").string("layla@example.org").string("s\xc3\xa9same\r").segments("A1"),
              (QList<QByteArray>{"A1 LOGIN \"layla@example.org\" {8}\r\n", "s\xc3\xa9same\r\r\n"}));

    const QByteArray arabic = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";  // مرحبا
    // Text that follows a literal continues in the same segment as that literal's bytes, up to the
    // next literal.
    EXPECT_EQ(Command("UID SEARCH")
                  .atom("CHARSET")
                  .atom("UTF-8")
                  .atom("TEXT")
                  .string(arabic)
                  .atom("SUBJECT")
                  .string(arabic)
                  .segments("A9"),
              (QList<QByteArray>{"A9 UID SEARCH CHARSET UTF-8 TEXT {10}\r\n", arabic + " SUBJECT {10}\r\n",
                                 arabic + "\r\n"}));

    const QByteArray message = "From: a@b\r\nSubject: x\r\n\r\nbody\r\n";
    // literal() always sends a literal: the message is 31 bytes (11 + 12 + 2 + 6). The mailbox is
    // quoted because of the space.
    EXPECT_EQ(Command("APPEND").mailbox(u"Sent Items").flagList({"\\Seen"}).literal(message).segments("A7"),
              (QList<QByteArray>{"A7 APPEND \"Sent Items\" (\\Seen) {31}\r\n", message + "\r\n"}));

    // toBytes gives one line; ascending runs fold, so 4 to 7 becomes 4:7.
    EXPECT_EQ(Command("UID STORE").sequenceSet({4, 5, 6, 7, 9}).atom("+FLAGS").flagList({"\\Seen"}).toBytes("A3"),
              "A3 UID STORE 4:7,9 +FLAGS (\\Seen)\r\n");
    // The mailbox name is converted to modified UTF-7 and then quoted.
    EXPECT_EQ(Command("UID MOVE").sequenceSet({9, 4}).mailbox(u"Archive/2026 \u0645\u0647\u0645 & more").toBytes("A4"),
              "A4 UID MOVE 9,4 \"Archive/2026 &BkUGRwZF- &- more\"\r\n");
    // syntax() passes its text through unchanged.
    EXPECT_EQ(
        Command("UID FETCH").sequenceSet({1, 2}).syntax("(UID FLAGS BODY.PEEK[HEADER.FIELDS (FROM)])").toBytes("A5"),
        "A5 UID FETCH 1:2 (UID FLAGS BODY.PEEK[HEADER.FIELDS (FROM)])\r\n");
    EXPECT_EQ(Command("NOOP").toBytes("A6"), "A6 NOOP\r\n");
}

TEST(Command, MisuseIsRefused) {
    // Refused are: a double space in a name; an atom that is empty or has a space or CRLF; a ')'
    // in a flag; CRLF or a literal marker in syntax(); an empty set or a 0 UID; and a tag with a
    // space or starting with '+'.
    EXPECT_THROW(Command("UID  FETCH"), std::invalid_argument);
    EXPECT_THROW(Command("X").atom("two words"), std::invalid_argument);
    EXPECT_THROW(Command("X").atom("a\r\nb"), std::invalid_argument);
    EXPECT_THROW(Command("X").atom(""), std::invalid_argument);
    EXPECT_THROW(Command("X").flagList({"\\Seen)"}), std::invalid_argument);
    EXPECT_THROW(Command("X").syntax("(UID)\r\nA2 LOGOUT"), std::invalid_argument);
    EXPECT_THROW(Command("X").syntax("{5}"), std::invalid_argument);
    EXPECT_THROW(Command("X").sequenceSet({}), std::invalid_argument);
    EXPECT_THROW(Command("X").sequenceSet({3, 0}), std::invalid_argument);
    EXPECT_THROW(Command("X").segments("A 1"), std::invalid_argument);
    EXPECT_THROW(Command("X").segments("+1"), std::invalid_argument);
}

// Only ascending runs of consecutive values fold into a:b. Input order is kept, and nothing is
// sorted or removed.
TEST(Command, SequenceSetKeepsInputOrderAndFoldsRuns) {
    struct Case {
        const char *name;
        QList<quint32> uids;
        QByteArray set;
    };
    const Case cases[] = {
        {"single", {5}, "5"},
        {"runsAndSingles", {1, 2, 3, 7, 9, 10}, "1:3,7,9:10"},
        {"runThenSingle", {4, 5, 6, 7, 9}, "4:7,9"},
        {"descendingStaysApart", {9, 4}, "9,4"},
        {"descendingRunIsNoRange", {10, 9, 8}, "10,9,8"},
        {"runsInInputOrder", {20, 21, 3, 4, 5}, "20:21,3:5"},
        {"duplicateKept", {3, 3}, "3,3"},
        {"topOfTheRange", {4294967294u, 4294967295u, 1}, "4294967294:4294967295,1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sequenceSet(c.uids), c.set);
    }
}

// Each case is encoded, then decoded back. malformed starts true, so the decoder has to clear it
// on success.
TEST(ModifiedUtf7, RoundTrips) {
    struct Case {
        const char *name;
        QString text;
        QByteArray wire;
    };
    const Case cases[] = {
        {"ascii", u"INBOX"_qs, "INBOX"},
        {"ampersand", u"Tom & Jerry"_qs, "Tom &- Jerry"},
        {"onlyAmpersand", u"&"_qs, "&-"},
        {"latin", u"Entwürfe"_qs, "Entw&APw-rfe"},
        {"rfcExample", u"~peter/mail/台北/日本語"_qs, "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
        {"arabic", u"مرحبا"_qs, "&BkUGMQYtBigGJw-"},
        {"arabicPath", u"الوارد/مهم"_qs, "&BicGRAZIBicGMQYv-/&BkUGRwZF-"},
        {"emojiSurrogatePair", u"📬 Mail"_qs, "&2D3c7A- Mail"},
        {"mixed", u"Привет & 🎉"_qs, "&BB8EQAQ4BDIENQRC- &- &2DzfiQ-"},
        {"controlCharacter", u"a\tb"_qs, "a&AAk-b"},
        {"empty", QString(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeModifiedUtf7(c.text), c.wire);
        bool malformed = true;
        EXPECT_EQ(decodeModifiedUtf7(c.wire, &malformed), c.text);
        EXPECT_FALSE(malformed);
    }
}

TEST(ModifiedUtf7, MalformedInputIsKeptRaw) {
    struct Case {
        const char *name;
        QByteArray wire;
        QString text;
        bool malformed;
    };
    const Case cases[] = {
        {"unterminated", "Drafts &AGE", u"Drafts &AGE"_qs, true},
        {"badCharacter", "a&Jj!o-b", u"a&Jj!o-b"_qs, true},
        {"oddByteCount", "&AGE,-", u"&AGE,-"_qs, true},
        {"nonZeroPaddingBits", "&AGF-", u"&AGF-"_qs, true},
        {"loneHighSurrogate", "&2D0-x", u"&2D0-x"_qs, true},
        {"loneLowSurrogate", "&3Ow-", u"&3Ow-"_qs, true},
        {"onlyTheBadRunIsRaw", "&APw-&Jj!o-", u"ü&Jj!o-"_qs, true},
        {"utf8FromUtf8AcceptServer", "Entw\xc3\xbcrfe", u"Entwürfe"_qs, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected flag, so the decoder has to set it either way.
        bool malformed = !c.malformed;
        EXPECT_EQ(decodeModifiedUtf7(c.wire, &malformed), c.text);
        EXPECT_EQ(malformed, c.malformed);
    }
}

}  // namespace
}  // namespace qm::data::imap
