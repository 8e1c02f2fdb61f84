// Wire transcripts through the response parser: bytes in, typed values out.

#include "parse_helpers.h"

#include "core/errors/errors.h"
#include "data/imap/fuzz_parse.h"

#include <gtest/gtest.h>

namespace qm::data::imap::test {
namespace {

// One transcript case: a name for the failure trace, the raw bytes as they arrive, and the dump of
// each response the parser should produce, in the order it produces them.
struct Row {
    const char *name;
    QByteArray wire;
    QList<QByteArray> expected;
};

// Runs each row through parseAll and compares the whole list of dumps at once, so a missing, extra
// or reordered response fails the same way as a wrong value.
void checkRows(const QList<Row> &rows) {
    for (const auto &row : rows) {
        // All rows share one test, so the trace is the only thing that says which row a failure
        // belongs to.
        SCOPED_TRACE(row.name);
        try {
            EXPECT_EQ(parseAll(row.wire), row.expected);
        } catch (const ParseError &e) {
            // A ParseError becomes a failure that shows its reason and the offending line. The
            // loop then goes on with the next row instead of ending the test.
            ADD_FAILURE() << e.what() << " line: " << e.line().toStdString();
        }
    }
}

// Keywords match in any case but print in lower case. A code's list argument prints in
// parentheses, and a missing list prints as an empty one. A code the parser does not know keeps
// its arguments as raw text. A bracket that does not make a known code with valid arguments stays
// part of the text: UIDNEXT with no number, an unclosed bracket, or a bracketed word followed by a
// slash. UIDVALIDITY 3857529045 is above 2^31, so it needs an unsigned 32-bit field.
TEST(ResponseParser, StatusResponsesAndCodes) {
    checkRows({
        {"taggedOk", "a1 OK LOGIN completed\r\n", {R"(tagged a1 ok "LOGIN completed")"}},
        {"keywordsInAnyCase", "a1 ok done\r\n", {R"(tagged a1 ok "done")"}},
        {"taggedNoTryCreate",
         "a2 NO [TRYCREATE] Mailbox doesn't exist: Foo\r\n",
         {R"(tagged a2 no [TRYCREATE] "Mailbox doesn't exist: Foo")"}},
        {"taggedBad",
         "a3 BAD Error in IMAP command UID MOVE: Unknown command.\r\n",
         {R"(tagged a3 bad "Error in IMAP command UID MOVE: Unknown command.")"}},
        {"badCharsetWithList",
         "a4 NO [BADCHARSET (US-ASCII \"UTF-8\")] Unsupported charset\r\n",
         {R"(tagged a4 no [BADCHARSET(US-ASCII UTF-8)] "Unsupported charset")"}},
        {"badCharsetBare",
         "a4 NO [BADCHARSET] Unsupported charset\r\n",
         {R"(tagged a4 no [BADCHARSET()] "Unsupported charset")"}},
        {"uidNext", "* OK [UIDNEXT 4392] Predicted next UID\r\n", {R"(status ok [UIDNEXT=4392] "Predicted next UID")"}},
        {"uidValidityAbove31Bits",
         "* OK [UIDVALIDITY 3857529045] UIDs valid\r\n",
         {R"(status ok [UIDVALIDITY=3857529045] "UIDs valid")"}},
        {"unseen", "* OK [UNSEEN 17] First unseen.\r\n", {R"(status ok [UNSEEN=17] "First unseen.")"}},
        {"permanentFlags",
         "* OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft $Forwarded \\*)] Flags permitted.\r\n",
         {R"(status ok [PERMANENTFLAGS(\Answered \Flagged \Deleted \Seen \Draft $Forwarded \*)] "Flags permitted.")"}},
        {"greetingWithCapabilities",
         "* OK [CAPABILITY IMAP4rev1 SASL-IR LITERAL+ STARTTLS AUTH=PLAIN] Dovecot (Debian) ready.\r\n",
         {R"(status ok [CAPABILITY(IMAP4rev1 SASL-IR LITERAL+ STARTTLS AUTH=PLAIN)] "Dovecot (Debian) ready.")"}},
        {"alert",
         "* OK [ALERT] System shutdown in 10 minutes\r\n",
         {R"(status ok [ALERT] "System shutdown in 10 minutes")"}},
        {"codeWithoutText", "a5 OK [READ-WRITE]\r\n", {R"(tagged a5 ok [READ-WRITE] "")"}},
        {"readOnly", "a5 OK [READ-ONLY] Examine completed.\r\n", {R"(tagged a5 ok [READ-ONLY] "Examine completed.")"}},
        {"unknownCodeKeptRaw",
         "a6 OK [APPENDUID 1700000000 12] Append completed.\r\n",
         {R"(tagged a6 ok [APPENDUID raw="1700000000 12"] "Append completed.")"}},
        {"unknownCodeWithoutArguments",
         "* NO [NONEXISTENT] Mailbox doesn't exist\r\n",
         {R"(status no [NONEXISTENT] "Mailbox doesn't exist")"}},
        {"bracketsInText", "* OK Still here [1]\r\n", {R"(status ok "Still here [1]")"}},
        {"bracketThatIsNoCode", "a1 NO [Gmail]/Trash is gone\r\n", {R"(tagged a1 no "[Gmail]/Trash is gone")"}},
        {"malformedCodeKeptAsText", "* OK [UIDNEXT] x\r\n", {R"(status ok "[UIDNEXT] x")"}},
        {"unterminatedCodeKeptAsText", "* OK [ALERT x\r\n", {R"(status ok "[ALERT x")"}},
        {"bye", "* BYE Logging out\r\n", {R"(status bye "Logging out")"}},
        {"preauth",
         "* PREAUTH [CAPABILITY IMAP4rev1] Logged in as x\r\n",
         {R"(status preauth [CAPABILITY(IMAP4rev1)] "Logged in as x")"}},
        {"bareOk", "* OK\r\n", {R"(status ok "")"}},
        {"continuation", "+ idling\r\n", {R"(continue "idling")"}},
        {"bareContinuation", "+\r\n", {R"(continue "")"}},
        {"continuationBase64",
         "+ YGgGCSqGSIb3EgECAgIBAAD/////6jcyG4GE3KkTzmeTxi7A==\r\n",
         {R"(continue "YGgGCSqGSIb3EgECAgIBAAD/////6jcyG4GE3KkTzmeTxi7A==")"}},
    });
}

// LIST names come out decoded, with INBOX in upper case and modified UTF-7 turned into UTF-8,
// while raw keeps the bytes as sent. A literal name is read like a quoted one, and extended data
// after the name is dropped. A trailing space after the SEARCH numbers is tolerated. A response
// the parser does not model becomes "other", keeping its name and the rest of the line as raw
// bytes, literal framing included.
TEST(ResponseParser, UntaggedData) {
    checkRows({
        {"capability",
         "* CAPABILITY IMAP4rev1 IDLE MOVE SPECIAL-USE UIDPLUS\r\n",
         {"capability (IMAP4rev1 IDLE MOVE SPECIAL-USE UIDPLUS)"}},
        {"listSpecialUse",
         "* LIST (\\HasNoChildren \\Sent) \"/\" Sent\r\n",
         {R"(list (\HasNoChildren \Sent) "/" "Sent" raw="Sent")"}},
        {"listQuotedNameWithSpace",
         "* LIST (\\HasNoChildren) \".\" \"Old Mail\"\r\n",
         {R"(list (\HasNoChildren) "." "Old Mail" raw="Old Mail")"}},
        {"listInboxAnyCase",
         "* LIST (\\HasChildren) \"/\" inbox\r\n",
         {R"(list (\HasChildren) "/" "INBOX" raw="inbox")"}},
        {"listModifiedUtf7",
         "* LIST () \"/\" \"~peter/mail/&U,BTFw-/&ZeVnLIqe-\"\r\n",
         {R"(list () "/" "~peter/mail/\xe5\x8f\xb0\xe5\x8c\x97/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" raw="~peter/mail/&U,BTFw-/&ZeVnLIqe-")"}},
        {"listNilDelimiter", "* LIST (\\Noselect) NIL \"\"\r\n", {R"(list (\Noselect) NIL "" raw="")"}},
        {"listEscapedDelimiter",
         "* LIST (\\Noselect) \"\\\\\" Public\r\n",
         {R"(list (\Noselect) "\\" "Public" raw="Public")"}},
        {"listLiteralName", "* LIST () \"/\" {8}\r\nWeird \"x\r\n", {R"(list () "/" "Weird \"x" raw="Weird \"x")"}},
        {"listWildcardAtom", "* LIST () \"/\" Foo%Bar*\r\n", {R"(list () "/" "Foo%Bar*" raw="Foo%Bar*")"}},
        {"listExtendedData",
         "* LIST (\\Subscribed) \"/\" Foo (\"CHILDINFO\" (\"SUBSCRIBED\"))\r\n",
         {R"(list (\Subscribed) "/" "Foo" raw="Foo")"}},
        {"lsub",
         "* LSUB () \".\" #news.comp.mail.misc\r\n",
         {R"(lsub () "." "#news.comp.mail.misc" raw="#news.comp.mail.misc")"}},
        {"search", "* SEARCH 2 84 882\r\n", {"search (2 84 882)"}},
        {"searchEmpty", "* SEARCH\r\n", {"search ()"}},
        {"searchTrailingSpace", "* SEARCH 5 \r\n", {"search (5)"}},
        {"searchModSeq", "* SEARCH 1 2 (MODSEQ 917162500)\r\n", {"search (1 2) modseq=917162500"}},
        {"flags",
         "* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)\r\n",
         {R"(flags (\Answered \Flagged \Deleted \Seen \Draft))"}},
        {"exists", "* 172 EXISTS\r\n", {"exists 172"}},
        {"existsZero", "* 0 EXISTS\r\n", {"exists 0"}},
        {"recent", "* 1 RECENT\r\n", {"recent 1"}},
        {"expunge", "* 44 EXPUNGE\r\n", {"expunge 44"}},
        {"status",
         "* STATUS \"Sent Items\" (MESSAGES 231 UIDNEXT 44292)\r\n",
         {R"(status-data "Sent Items" MESSAGES=231 UIDNEXT=44292)"}},
        {"otherEnabled", "* ENABLED CONDSTORE\r\n", {R"(other ENABLED "CONDSTORE")"}},
        {"otherIdWithLiteral", "* ID (\"name\" {7}\r\nDovecot)\r\n", {R"x(other ID "(\"name\" {7}\x0d\x0aDovecot)")x"}},
    });
}

// INTERNALDATE is turned into an ISO form with its offset. A value that cannot be read as a date,
// such as second 60 or a word, is kept as invalid with its text instead of failing the response.
// RFC822.SIZE 5368709120 is above 2^32, so the size field holds more than 32 bits. RFC822,
// RFC822.HEADER and RFC822.TEXT land as the [], [HEADER] and [TEXT] sections.
TEST(ResponseParser, FetchItems) {
    // The literal {11} covers "Hello" (5) + CRLF (2) + "Bye!" (4). A quoted "]" inside
    // HEADER.FIELDS does not end the section. Unknown items, including one whose value is a "~{2}"
    // literal, are skipped as whole values, so UID 8 after them is still read. The row with a NUL
    // passes its length, 29, because the C string would otherwise end at the NUL.
    checkRows({
        {"uidAndFlags",
         "* 12 FETCH (UID 4827 FLAGS (\\Seen \\Flagged))\r\n",
         {R"(fetch 12 uid=4827 flags=(\Seen \Flagged))"}},
        {"emptyFlags", "* 1 FETCH (FLAGS ())\r\n", {"fetch 1 flags=()"}},
        {"keywordFlags",
         "* 1 FETCH (FLAGS (\\Recent $Forwarded NonJunk))\r\n",
         {R"(fetch 1 flags=(\Recent $Forwarded NonJunk))"}},
        {"internalDate",
         "* 1 FETCH (INTERNALDATE \"17-Jul-1996 02:44:25 -0700\")\r\n",
         {"fetch 1 internaldate=1996-07-17T02:44:25-07:00"}},
        {"internalDateLeapSecond",
         "* 1 FETCH (INTERNALDATE \" 7-Feb-2026 23:59:60 +0530\")\r\n",
         {R"(fetch 1 internaldate=invalid:" 7-Feb-2026 23:59:60 +0530")"}},
        {"internalDateSpacePaddedDay",
         "* 1 FETCH (INTERNALDATE \" 7-Feb-2026 23:05:01 +0530\")\r\n",
         {"fetch 1 internaldate=2026-02-07T23:05:01+05:30"}},
        {"internalDateMalformed",
         "* 1 FETCH (INTERNALDATE \"yesterday\")\r\n",
         {R"(fetch 1 internaldate=invalid:"yesterday")"}},
        {"size", "* 3 FETCH (RFC822.SIZE 5368709120)\r\n", {"fetch 3 size=5368709120"}},
        {"wholeBodyLiteral",
         "* 2 FETCH (UID 9 BODY[] {11}\r\nHello\r\nBye!)\r\n",
         {R"(fetch 2 uid=9 []="Hello\x0d\x0aBye!")"}},
        {"sectionWithOrigin", "* 2 FETCH (BODY[1.2]<1024> \"part\")\r\n", {R"(fetch 2 [1.2]<1024>="part")"}},
        {"sectionNil", "* 2 FETCH (BODY[2.MIME] NIL)\r\n", {"fetch 2 [2.MIME]=NIL"}},
        {"headerFields",
         "* 2 FETCH (BODY[HEADER.FIELDS (LIST-UNSUBSCRIBE \"X-]\")] {4}\r\n\r\n\r\n)\r\n",
         {R"(fetch 2 [HEADER.FIELDS (LIST-UNSUBSCRIBE "X-]")]="\x0d\x0a\x0d\x0a")"}},
        {"emptyLiteral", "* 2 FETCH (BODY[TEXT] {0}\r\n)\r\n", {R"(fetch 2 [TEXT]="")"}},
        {"literalPlus", "* 2 FETCH (BODY[TEXT] {3+}\r\nabc)\r\n", {R"(fetch 2 [TEXT]="abc")"}},
        {"literalWithNul", QByteArray("* 2 FETCH (BODY[] {3}\r\na\0b)\r\n", 29), {R"(fetch 2 []="a\x00b")"}},
        {"rfc822Items",
         "* 2 FETCH (RFC822.HEADER \"H\" RFC822.TEXT \"T\" RFC822 NIL)\r\n",
         {R"(fetch 2 [HEADER]="H" [TEXT]="T" []=NIL)"}},
        {"modSeq", "* 2 FETCH (UID 5 MODSEQ (624140003))\r\n", {"fetch 2 uid=5 modseq=624140003"}},
        {"unknownItemsSkipped",
         "* 2 FETCH (X-GM-MSGID 1278455344230334865 X-GM-LABELS (\\Inbox \"a b\") BINARY[1] ~{2}\r\nhi UID 8)\r\n",
         {"fetch 2 uid=8"}},
        {"emptyItemList", "* 2 FETCH ()\r\n", {"fetch 2"}},
    });
}

// HIGHESTMODSEQ 90060115205545359 needs 64 bits. A VANISHED set prints normalised, with its count
// after "#". For example, 41,43:116,118 is 1 + 74 + 1 = 76 UIDs, and 3:1 becomes 1:3. "*" stands
// for 4294967295, so 7:* counts 4294967295 − 7 + 1 = 4294967289. ESEARCH return items the parser
// does not know, such as PARTIAL with its list, are skipped. A bare ESEARCH gives an empty tag.
TEST(ResponseParser, ModSeqVanishedAndEsearch) {
    // In fetchModSeq, MODSEQ comes before FLAGS on the wire but after it in the dump, so the dump
    // order is fixed rather than taken from the wire.
    checkRows({
        {"highestModSeq",
         "* OK [HIGHESTMODSEQ 90060115205545359] Highest\r\n",
         {R"(status ok [HIGHESTMODSEQ=90060115205545359] "Highest")"}},
        {"noModSeq", "* OK [NOMODSEQ] Sorry\r\n", {R"(status ok [NOMODSEQ] "Sorry")"}},
        {"closed", "* OK [CLOSED] Previous mailbox closed\r\n", {R"(status ok [CLOSED] "Previous mailbox closed")"}},
        {"highestModSeqWithoutNumberIsText", "* OK [HIGHESTMODSEQ] x\r\n", {R"(status ok "[HIGHESTMODSEQ] x")"}},
        {"fetchModSeq",
         "* 4 FETCH (UID 8 MODSEQ (12121231777) FLAGS (\\Seen))\r\n",
         {R"(fetch 4 uid=8 flags=(\Seen) modseq=12121231777)"}},
        {"vanishedEarlier", "* VANISHED (EARLIER) 41,43:116,118\r\n", {"vanished earlier 41,43:116,118#76"}},
        {"vanishedNow", "* VANISHED 405\r\n", {"vanished 405#1"}},
        {"vanishedEarlierAnyCase", "* vanished (earlier) 3:1\r\n", {"vanished earlier 1:3#3"}},
        // The whole UID space is two numbers, never four billion entries.
        {"vanishedWholeSpace", "* VANISHED (EARLIER) 1:4294967295\r\n", {"vanished earlier 1:4294967295#4294967295"}},
        {"vanishedStar", "* VANISHED (EARLIER) 7:*\r\n", {"vanished earlier 7:4294967295#4294967289"}},
        {"esearchAll", "* ESEARCH (TAG \"A7\") UID ALL 1:5,7\r\n", {R"(esearch tag="A7" uid all=1:5,7#6)"}},
        {"esearchNoMatch", "* ESEARCH (TAG \"A7\") UID\r\n", {R"(esearch tag="A7" uid)"}},
        {"esearchMinMaxCount",
         "* ESEARCH (TAG \"a\") UID MIN 2 MAX 40 COUNT 9 MODSEQ 77\r\n",
         {R"(esearch tag="a" uid min=2 max=40 count=9 modseq=77)"}},
        {"esearchUnknownReturnSkipped",
         "* ESEARCH (TAG \"a\") UID PARTIAL (1:10 4:6) ALL 4:6\r\n",
         {R"(esearch tag="a" uid all=4:6#3)"}},
        {"esearchBare", "* ESEARCH\r\n", {R"(esearch tag="")"}},
    });
}

// A whole SELECT exchange arrives in one buffer and gives one dump per line, in order. The tagged
// text keeps its parentheses and "+", since text after the code is kept as it is.
TEST(ResponseParser, SelectTranscript) {
    const QByteArray wire =
        "* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)\r\n"
        "* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Flags permitted.\r\n"
        "* 3 EXISTS\r\n"
        "* 0 RECENT\r\n"
        "* OK [UIDVALIDITY 1765879200] UIDs valid\r\n"
        "* OK [UIDNEXT 4] Predicted next UID\r\n"
        "A3 OK [READ-WRITE] Select completed (0.001 + 0.000 secs).\r\n";
    // Comparing the whole list also checks that no response is lost, merged or split at the line
    // boundaries.
    EXPECT_EQ(parseAll(wire), (QList<QByteArray>{
                                  R"(flags (\Answered \Flagged \Deleted \Seen \Draft))",
                                  R"(status ok [PERMANENTFLAGS(\Deleted \Seen \*)] "Flags permitted.")",
                                  "exists 3",
                                  "recent 0",
                                  R"(status ok [UIDVALIDITY=1765879200] "UIDs valid")",
                                  R"(status ok [UIDNEXT=4] "Predicted next UID")",
                                  R"(tagged A3 ok [READ-WRITE] "Select completed (0.001 + 0.000 secs).")",
                              }));
}

// A response with two literals, one of which holds text that looks like framing ("{3}" + CRLF).
const QByteArray kLiteralTranscript =
    "* 3 FETCH (UID 7 BODY[HEADER] {20}\r\nSubject: a {3}\r\n\r\n\r\n"
    " BODY[TEXT] {5}\r\n\r\n.\r\n)\r\n"
    "+ go on\r\n"
    "a1 OK Fetch completed.\r\n";

// The header literal is 20 bytes: "Subject: a " (11) + "{3}" (3) + three CRLFs (6). A parser that
// looked for framing inside literal data would take that "{3}" as a new literal.
TEST(ResponseParser, EverySplitPointGivesTheSameResponses) {
    // The single-buffer result is pinned first, so every split below compares against a known list
    // rather than against whatever the parser happens to give.
    const QList<QByteArray> whole = parseAll(kLiteralTranscript);
    ASSERT_EQ(whole,
              (QList<QByteArray>{
                  R"(fetch 3 uid=7 [HEADER]="Subject: a {3}\x0d\x0a\x0d\x0a\x0d\x0a" [TEXT]="\x0d\x0a.\x0d\x0a")",
                  R"(continue "go on")",
                  R"(tagged a1 ok "Fetch completed.")",
              }));
    // split runs from 0 to the size inclusive. At 0 the first part is empty, and at the size the
    // second part is empty, so empty feeds are covered too. Every other value cuts the stream
    // once, including inside each literal and between CR and LF.
    for (qsizetype split = 0; split <= kLiteralTranscript.size(); ++split) {
        SCOPED_TRACE(split);
        ResponseParser parser;
        QList<QByteArray> got;
        for (const QByteArrayView part :
             {QByteArrayView(kLiteralTranscript).first(split), QByteArrayView(kLiteralTranscript).sliced(split)}) {
            parser.feed(part);
            // next() returns nothing while a response is incomplete, so each feed is drained until
            // it does. A response may complete on either part.
            while (auto response = parser.next()) {
                got.append(dump(*response));
            }
        }
        EXPECT_EQ(got, whole);
    }
    EXPECT_EQ(parseAll(kLiteralTranscript, 1), whole);
    EXPECT_EQ(parseAll(kLiteralTranscript, 7), whole);
}

TEST(ResponseParser, FiftyMegabyteLiteralInChunks) {
    // 50 << 20 is 52,428,800 bytes, fed below in exactly 800 chunks of 65536 bytes.
    constexpr qsizetype kSize = qsizetype(50) << 20;
    QByteArray message(kSize, 'x');
    // Every 4099th byte becomes a letter taken from its index, so a chunk that is dropped,
    // repeated or shifted changes the content. Since 4099 does not divide 65536, the marks fall at
    // different offsets in each chunk.
    for (qsizetype i = 0; i < kSize; i += 4099) {
        message[i] = char('a' + i % 26);
    }
    const QByteArray head = "* 1 FETCH (UID 77 BODY[] {" + QByteArray::number(kSize) + "}\r\n";
    ResponseParser parser;
    parser.feed(head);
    std::optional<Response> response;
    for (qsizetype at = 0; at < kSize; at += 65536) {
        // Before each chunk the literal is still unfinished, so next() must not return a response
        // early.
        ASSERT_FALSE(parser.next().has_value());
        parser.feed(QByteArrayView(message).sliced(at, std::min<qsizetype>(65536, kSize - at)));
    }
    // All literal bytes are in, but the closing ")" and the line end are not, so the response is
    // still incomplete.
    EXPECT_FALSE(parser.next().has_value());
    parser.feed(")\r\n");
    response = parser.next();
    ASSERT_TRUE(response.has_value());
    const auto &fetch = std::get<FetchData>(*response);
    EXPECT_EQ(fetch.items.uid, 77u);
    ASSERT_EQ(fetch.items.sections.size(), 1);
    // EXPECT_TRUE is used rather than EXPECT_EQ, so a mismatch prints only the expression and not
    // fifty megabytes through PrintTo.
    EXPECT_TRUE(fetch.items.sections[0].data == message);
    // Once the response is handed out, the parser holds none of the literal's bytes.
    EXPECT_EQ(parser.bufferedBytes(), 0);
}

// An input that must fail, with the ParseError reason expected word for word and the byte offset
// in the whole stream where the error points.
struct ErrorRow {
    const char *name;
    QByteArray wire;
    const char *reason;
    qint64 offset;
};

// A FETCH item that cannot be read is left out and the message marked damaged; the items before it stay, and
// so do those after it when the broken one can be skipped as a value. Unknown responses are kept, not errors.
TEST(ResponseParser, UnreadableFetchItemsAndUnknownResponsesDoNotFailTheStream) {
    // For each row: the UID expected to survive the damage (std::nullopt where none was sent or
    // the value is refused), and whether FLAGS is still read.
    struct Row {
        const char *name;
        QByteArray wire;
        std::optional<quint32> uid;
        bool flagsKept;
    };
    // 200 nested parentheses inside BODYSTRUCTURE are more than the parser accepts, so the
    // structure is dropped while UID 4 before it stays. The same depth inside an unknown item also
    // marks the message damaged.
    const QByteArray deep = "* 1 FETCH (UID 4 BODYSTRUCTURE " + QByteArray(200, '(') + QByteArray(200, ')') + ")\r\n";
    const QByteArray deepUnknown = "* 1 FETCH (X-DEEP " + QByteArray(200, '(') + QByteArray(200, ')') + ")\r\n";
    const QByteArray hugeNesting = "* 1 FETCH (UID 4 BODY " + QByteArray(1000000, '(') + "\r\n";
    // In the envelope rows, the broken ENVELOPE is skipped as one value, so FLAGS after it is
    // still read. With UID 0 the UID is left out but FLAGS after it is kept, and the message is
    // still marked damaged.
    const Row rows[] = {
        {"envelopeTooShort", "* 1 FETCH (UID 4 ENVELOPE (NIL NIL NIL) FLAGS (\\Seen))\r\n", 4, true},
        {"envelopeBrokenInside", "* 1 FETCH (UID 4 ENVELOPE (NIL \"s\" ((NIL NIL)) NIL) FLAGS (\\Seen))\r\n", 4, true},
        {"literalCountNotANumber", "* 1 FETCH (UID 4 BODY[] {5x})\r\n", 4, false},
        {"literalNotAtLineEnd", "* 1 FETCH (BODY[] {3} abc)\r\n", std::nullopt, false},
        {"nestingTooDeep", deep, 4, false},
        {"nestingTooDeepInSkippedItem", deepUnknown, std::nullopt, false},
        {"millionOpenParens", hugeNesting, 4, false},
        {"uidZero", "* 1 FETCH (UID 0 FLAGS (\\Seen))\r\n", std::nullopt, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ResponseParser parser;
        // Each row is followed by an unknown untagged response and a tagged OK. This checks that
        // the parser finds the response after the damaged one, and that it hands out the unknown
        // one as OtherData rather than an error.
        parser.feed(row.wire + "* 3 XTHING 1 (2)\r\na1 OK done\r\n");
        const auto fetch = parser.next();
        ASSERT_TRUE(fetch && std::holds_alternative<FetchData>(*fetch));
        const auto &items = std::get<FetchData>(*fetch).items;
        EXPECT_TRUE(items.damaged);
        EXPECT_EQ(items.uid, row.uid);
        EXPECT_EQ(items.flags.has_value(), row.flagsKept);
        const auto other = parser.next();
        ASSERT_TRUE(other && std::holds_alternative<OtherData>(*other));
        EXPECT_EQ(std::get<OtherData>(*other).name, "XTHING");
        const auto done = parser.next();
        ASSERT_TRUE(done && std::holds_alternative<TaggedResponse>(*done));
    }
}

// Lines and literal headers ending in a lone LF are accepted. The {3} literal starts right after
// the LF, so its data is exactly "abc", and nothing is left buffered.
TEST(ResponseParser, LinesEndingInABareLineFeedAreRead) {
    ResponseParser parser;
    parser.feed("* 1 FETCH (UID 4 BODY[] {3}\nabc)\na1 OK done\n");
    const auto fetch = parser.next();
    ASSERT_TRUE(fetch && std::holds_alternative<FetchData>(*fetch));
    EXPECT_EQ(std::get<FetchData>(*fetch).items.sections.value(0).data, QByteArray("abc"));
    const auto done = parser.next();
    ASSERT_TRUE(done && std::holds_alternative<TaggedResponse>(*done));
    EXPECT_EQ(parser.bufferedBytes(), 0);
}

// Each offset is the stream position where parsing stopped. In unclosedParen, "* 1 FETCH (" (11) +
// "UID 5 " (6) + "FLAGS " (6) + "(\Seen)" (7) gives 30, the CR where ")" was due. In
// literalTooShort the {10} literal starts at 24 and swallows "abc)\r\na1 O", so the ")" check
// lands on "K" at 34. 4294967296 is 2^32, one past the 32-bit range, and the error points at its
// first digit, 2.
TEST(ResponseParser, MalformedInputGivesErrorsWithOffsets) {
    const ErrorRow rows[] = {
        {"unclosedParen", "* 1 FETCH (UID 5 FLAGS (\\Seen)\r\n", "expected \")\"", 30},
        {"extraCloseParen", "* 1 FETCH (UID 5))\r\n", "expected the end of the line", 17},
        {"literalTooShort", "* 1 FETCH (BODY[] {10}\r\nabc)\r\na1 OK done\r\n", "expected \")\"", 34},
        {"numberTooLarge", "* 4294967296 EXISTS\r\n", "number too large", 2},
        {"nulInQuoted", QByteArray("* LIST () \"/\" \"a\0b\"\r\n", 21), "line break or NUL in a quoted string", 16},
        {"unterminatedQuoted", "* LIST () \"/\" \"abc\r\n", "line break or NUL in a quoted string", 18},
        {"longDelimiter", "* LIST () \"//\" Foo\r\n", "a hierarchy delimiter is one character", 10},
        {"plusInTag", "a+1 OK done\r\n", "a tag may not hold \"+\"", 0},
        {"taggedBye", "a1 BYE done\r\n", "expected OK, NO or BAD", 3},
        {"emptyLine", "\r\n", "expected a string", 0},
        {"vanishedUidZero", "* VANISHED 0:5\r\n", "expected a non-zero number", 11},
        {"vanishedLater", "* VANISHED (LATER) 5\r\n", "expected EARLIER", 12},
        {"vanishedNoSet", "* VANISHED\r\n", "expected a space", 10},
        {"esearchAllWithoutSet", "* ESEARCH UID ALL\r\n", "expected a space", 17},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ResponseParser parser;
        parser.feed(row.wire);
        try {
            // The error must come from the first next() call; a response or an empty result both
            // count as failures.
            parser.next();
            ADD_FAILURE() << "no error";
        } catch (const ParseError &e) {
            EXPECT_EQ(e.reason(), QString::fromLatin1(row.reason));
            EXPECT_EQ(e.offset(), row.offset);
            // The column may equal the line size when the error sits at the line end, as in
            // unclosedParen, where both are 30.
            ASSERT_LE(e.column(), e.line().size());
        }
    }
}

// The second response starts at offset 12, after "a1 OK fine\r\n", and the stray "x" is 17 bytes
// into its line. So the stream offset is 29, while the column indexes the line alone.
TEST(ResponseParser, ErrorPointsIntoItsLineAndIsAProtocolError) {
    ResponseParser parser;
    parser.feed("a1 OK fine\r\n* 1 FETCH (UID 5)x\r\n");
    ASSERT_TRUE(parser.next().has_value());
    try {
        parser.next();
        FAIL() << "no error";
    } catch (const core::ProtocolError &e) {
        const auto &error = dynamic_cast<const ParseError &>(e);
        EXPECT_EQ(error.offset(), 12 + 17);
        EXPECT_EQ(error.line(), "* 1 FETCH (UID 5)x");
        EXPECT_EQ(error.line()[error.column()], 'x');
        // what() must carry no bytes of the response itself; the line is available separately
        // through line().
        EXPECT_EQ(QString::fromUtf8(e.what()).contains("UID"), false) << "the message names no content";
    }
}

TEST(ResponseParser, ErrorOffsetCountsTheWholeStream) {
    ResponseParser parser;
    // There are two hundred 12-byte EXISTS lines, then the bad line, fed five bytes at a time. The
    // offset must count every byte already handed out: 200 × 12 + 17 = 2417, not a position within
    // a chunk.
    const QByteArray wire = QByteArray("* 1 EXISTS\r\n").repeated(200) + "* 1 FETCH (UID 5)x\r\n";
    int taken = 0;
    try {
        for (qsizetype at = 0; at < wire.size(); at += 5) {
            parser.feed(QByteArrayView(wire).sliced(at, std::min<qsizetype>(5, wire.size() - at)));
            while (parser.next()) {
                ++taken;
            }
        }
        FAIL() << "no error";
    } catch (const ParseError &e) {
        // All 200 EXISTS responses come out before the error, so it does not swallow responses
        // that were already complete.
        EXPECT_EQ(taken, 200);
        EXPECT_EQ(e.offset(), 200 * 12 + 17);
    }
}

TEST(ResponseParser, BadResponseIsSkippedAndParsingGoesOn) {
    ResponseParser parser;
    // The first response fails at its line end for want of ")". The error drops the rest of that
    // response, and the next call starts at the EXISTS line.
    parser.feed("* 1 FETCH (UID 5 FLAGS (\\Seen)\r\n* 2 EXISTS\r\n");
    EXPECT_THROW(parser.next(), ParseError);
    const auto response = parser.next();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(dump(*response), "exists 2");
}

// Framing errors, a literal or a line over its limit, leave the parser unable to tell where the
// next response starts. So after each one the parser keeps failing, even on a valid tagged line.
TEST(ResponseParser, BrokenFramingStaysBroken) {
    struct Case {
        const char *name;
        QByteArray wire;
        ParserLimits limits;
        const char *reason;
        qint64 offset;
    };
    // 268435457 is one over 2^28, which LiteralAtTheCap shows is allowed. A count too large for
    // any integer gives the same reason, and both point at the "{" at 18. The literal cap covers
    // all literals of one response together: 6 + 5 = 11 is over 10, so the error points at the
    // second "{" at 39.
    const Case cases[] = {
        {"literalOverTheCap", "* 1 FETCH (BODY[] {268435457}\r\n", {}, "literal too large", 18},
        {"literalCountOverflows", "* 1 FETCH (BODY[] {99999999999999999999999}\r\n", {}, "literal too large", 18},
        {"literalsOfOneResponseOverTheCap",
         "* 1 FETCH (BODY[1] {6}\r\nabcdef BODY[2] {5}\r\n",
         {.maxLiteralSize = 10},
         "literal too large",
         39},
        {"lineOverTheCapBeforeItsEnd", "* OK " + QByteArray(100, 'x'), {.maxLineLength = 64}, "line too long", 64},
        {"lineOverTheCap", "* OK " + QByteArray(100, 'x') + "\r\n", {.maxLineLength = 64}, "line too long", 64},
        {"linesJoinedByEmptyLiteralsOverTheCap",
         "* 1 FETCH (BODY[1] {0}\r\n" + QByteArray(" BODY[2] {0}\r\n").repeated(9),
         {.maxLineLength = 64},
         "line too long",
         64},
    };
    // The line cap is enforced at byte 64 even before the line end is seen. Empty literals do not
    // start a new line: 24 + 9 × 14 = 150 bytes are counted as one line.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A default-constructed ParserLimits keeps the default caps; the designated initialisers
        // change one cap each.
        ResponseParser parser(c.limits);
        parser.feed(c.wire);
        try {
            parser.next();
            ADD_FAILURE() << "no error";
        } catch (const ParseError &e) {
            EXPECT_EQ(e.reason(), QString::fromLatin1(c.reason));
            EXPECT_EQ(e.offset(), c.offset);
        }
        // A valid line after the failure must still throw, so the broken state persists.
        parser.feed("a1 OK done\r\n");
        EXPECT_THROW(parser.next(), ParseError);
    }
}

// A literal of exactly 268435456 bytes, 2^28, passes the cap. With only three of its bytes fed,
// next() reports an incomplete response instead of an error.
TEST(ResponseParser, LiteralAtTheCapIsAwaitedNotRefused) {
    ResponseParser parser;
    parser.feed("* 1 FETCH (BODY[] {268435456}\r\nabc");
    EXPECT_FALSE(parser.next().has_value());
}

// The fuzz entry on systematic mutations of a transcript: any exception but a ParseError escaping, or a
// crash, fails here before a fuzzer ever runs.
TEST(ResponseParser, MutatedTranscriptsNeverEscapeAsOtherErrors) {
    const QByteArray base =
        kLiteralTranscript +
        "* 1 FETCH (ENVELOPE (NIL \"s\" ((NIL NIL \"a\" \"b\")) NIL NIL NIL NIL NIL NIL NIL) "
        "BODYSTRUCTURE ((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1 NIL NIL NIL NIL) \"mixed\"))\r\n"
        "* LIST (\\HasNoChildren) \"/\" \"&BkUGRwZF-\"\r\n* OK [UIDNEXT 5] x\r\n";
    // These are characters that frame IMAP values, two digits and NUL, each written over every
    // position of the transcript in turn.
    const char replacements[] = {'(', ')', '{', '}', '"', '\\', ' ', '\r', '\n', '0', '9', '[', ']', '&', '\0'};
    for (qsizetype at = 0; at < base.size(); ++at) {
        for (const char replacement : replacements) {
            QByteArray input = base;
            input[at] = replacement;
            // Each mutation is tried twice, led by byte 0 and by byte 6, which fuzzParse receives
            // as part of its input. The byte is removed again so the next replacement starts from
            // the same text.
            for (const uint8_t chunk : {uint8_t(0), uint8_t(6)}) {
                input.prepend(char(chunk));
                EXPECT_NO_THROW(fuzzParse(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())))
                    << "at " << at;
                input.remove(0, 1);
            }
        }
        // Every prefix of the transcript, cut at each position including inside literals, led by
        // one fixed byte.
        const QByteArray cut = QByteArray(1, '\x3f') + base.first(at);
        EXPECT_NO_THROW(fuzzParse(reinterpret_cast<const uint8_t *>(cut.constData()), size_t(cut.size())));
    }
}

}  // namespace
}  // namespace qm::data::imap::test
