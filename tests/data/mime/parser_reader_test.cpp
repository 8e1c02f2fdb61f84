// The part tree (structure, IMAP part numbers, leniency) and the text reader's decoding rules.

#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::data::mime {
namespace {

// "number:type" of every part, depth first.
QStringList outline(const MimeMessage &message) {
    QStringList lines;
    // std::function lets the lambda call itself. Each part is listed before its children, so a
    // multipart root comes ahead of its numbered parts.
    std::function<void(const MimePart &)> walk = [&](const MimePart &part) {
        lines << part.partNumber() + u':' + QString::fromLatin1(part.mediaType());
        for (const auto &child : part.children()) {
            walk(child);
        }
    };
    walk(message.root());
    return lines;
}

// A single-part message's only part is numbered 1, and a multipart root is numbered TEXT; the
// preamble and epilogue make no parts. A message/rfc822 part with a single-part body gets 2.1,
// while a multipart body becomes 2.TEXT with children 2.1 and 2.2 numbered directly under the
// message part. Parts without a Content-Type default to text/plain, or to message/rfc822 inside
// multipart/digest.
TEST(MimeParser, StructureAndImapPartNumbers) {
    struct Case {
        const char *name;
        QByteArray raw;
        QStringList outline;
    };
    // A delimiter must match the boundary exactly, so "--bb" stays text of part 1. Without a
    // closing delimiter the last part runs to the end, and with no boundary parameter the
    // multipart has no children. A leading mbox "From " line is not read as a header.
    const Case cases[] = {
        {"singlePart", "Content-Type: text/html\r\n\r\n<p>x</p>", {"1:text/html"}},
        {"noHeadersAtAll", "just a body line\n", {"1:text/plain"}},
        {"mixed",
         "Content-Type: multipart/mixed; boundary=b\n\npre\n--b\n\nA\n--b\nContent-Type: image/png\n\nB\n--b--\nepi",
         {"TEXT:multipart/mixed", "1:text/plain", "2:image/png"}},
        {"nestedMultipart",
         "Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: multipart/alternative; boundary=i\n\n"
         "--i\n\nplain\n--i\nContent-Type: text/html\n\nhtml\n--i--\n--o\nContent-Type: text/x-a\n\nz\n--o--\n",
         {"TEXT:multipart/mixed", "1:multipart/alternative", "1.1:text/plain", "1.2:text/html", "2:text/x-a"}},
        {"attachedSinglePartMessage",
         "Content-Type: multipart/mixed; boundary=o\n\n--o\n\nbody\n--o\nContent-Type: message/rfc822\n\n"
         "Subject: inner\n\ninner body\n--o--\n",
         {"TEXT:multipart/mixed", "1:text/plain", "2:message/rfc822", "2.1:text/plain"}},
        {"attachedMultipartMessage",
         "Content-Type: multipart/mixed; boundary=o\n\n--o\n\nbody\n--o\nContent-Type: message/rfc822\n\n"
         "Content-Type: multipart/mixed; boundary=i\n\n--i\n\nx\n--i\nContent-Type: image/gif\n\ny\n--i--\n--o--\n",
         {"TEXT:multipart/mixed", "1:text/plain", "2:message/rfc822", "2.TEXT:multipart/mixed", "2.1:text/plain",
          "2.2:image/gif"}},
        {"digestDefaultsToMessage",
         "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: one\n\n1\n--d--\n",
         {"TEXT:multipart/digest", "1:message/rfc822", "1.1:text/plain"}},
        {"missingFinalBoundary",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nA\n--b\n\nB runs to the end",
         {"TEXT:multipart/mixed", "1:text/plain", "2:text/plain"}},
        {"longerBoundaryIsNotADelimiter",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nA\n--bb\nstill A\n--b--\n",
         {"TEXT:multipart/mixed", "1:text/plain"}},
        {"noBoundaryParameter", "Content-Type: multipart/mixed\n\n--b\n\nA\n--b--\n", {"TEXT:multipart/mixed"}},
        {"unreadableTypeDefaults", "Content-Type: garbage; charset=utf-8\n\nx", {"1:text/plain"}},
        {"mboxSeparator", "From someone Tue Jun  3 14:07:09 2025\nContent-Type: text/html\n\nx", {"1:text/html"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(MimeParser::parse(c.raw)), c.outline);
    }
}

// The line break before each delimiter belongs to the delimiter. So part 1 keeps only one of its
// two trailing CRLFs, and part 2, whose blank line is followed only by that break, has an empty
// body.
TEST(MimeParser, BodiesExcludeTheDelimiterLineBreaks) {
    const QByteArray raw =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nline one\r\nline two\r\n\r\n"
        "--b\r\nX: y\r\n\r\n\r\n--b--\r\n";
    const MimeMessage message = MimeParser::parse(raw);
    ASSERT_EQ(message.root().children().size(), 2u);
    EXPECT_EQ(message.root().children()[0].body(), QByteArrayView("line one\r\nline two\r\n"));
    EXPECT_EQ(message.root().children()[1].body(), QByteArrayView(""));
    EXPECT_EQ(message.root().children()[1].headers().value("x"), QByteArray("y"));
    // findPart returns a pointer into the parsed tree, or nullptr for a number with no part.
    EXPECT_EQ(message.findPart(u"2"), &message.root().children()[1]);
    EXPECT_EQ(message.findPart(u"3"), nullptr);
}

// Each level opens a multipart with its own boundary and never closes it. Following first children
// stops after kMaxDepth levels, at a part that is still multipart but has no children. Its body
// holds the remaining nesting raw, through "deep text".
TEST(MimeParser, DeepNestingIsCappedAndShownFlat) {
    QByteArray raw;
    const int depth = MimeParser::kMaxDepth + 20;
    for (int i = 0; i < depth; ++i) {
        raw += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "\n\n--b" + QByteArray::number(i) +
               "\n";
    }
    raw += "Content-Type: text/plain\n\ndeep text\n";
    const MimeMessage message = MimeParser::parse(raw);
    int levels = 0;
    const MimePart *part = &message.root();
    while (!part->children().empty()) {
        part = &part->children().front();
        ++levels;
    }
    EXPECT_EQ(levels, MimeParser::kMaxDepth);
    EXPECT_TRUE(part->isMultipart());
    EXPECT_TRUE(part->body().endsWith("deep text\n"));
}

// The first CRLF ends the last header line and the second is the blank line, so headers is passed
// without a trailing line break.
MimeMessage single(const QByteArray &headers, const QByteArray &body) {
    return MimeParser::parse(headers + "\r\n\r\n" + body);
}

// Line breaks come out as LF. Without a charset, valid UTF-8 is read as UTF-8 and anything else as
// Latin-1. An unknown charset is read as UTF-8 with bad bytes replaced by U+FFFD. An unknown
// transfer encoding leaves the bytes as received but still applies the charset.
TEST(MimeTextReader, DecodingTable) {
    struct Case {
        const char *name;
        QByteArray headers;
        QByteArray body;
        QString text;
    };
    // On the lenient path, base64 skips characters outside its alphabet and tolerates missing
    // padding, and the lone character after the last full group of four in "SGVsbG8hQ" is dropped.
    // Quoted-printable keeps a bad escape such as "=XY" as text and removes the soft break
    // "=\r\n". The literal "Gr\xfc\xdf" "e" is split so that the hex escape does not swallow the
    // e.
    const Case cases[] = {
        {"noContentTypeIsPlainText", "Subject: x", "hello\r\nworld", "hello\nworld"},
        {"noCharsetUtf8", "Content-Type: text/plain", "caf\xc3\xa9", QStringLiteral(u"café")},
        {"noCharsetFallsBackToLatin1", "Content-Type: text/plain", "caf\xe9", QStringLiteral(u"café")},
        {"declaredCharset", "Content-Type: text/plain; charset=koi8-r", "\xf0\xd2\xc9", QStringLiteral(u"При")},
        {"unknownCharsetIdentityIsUtf8", "Content-Type: text/plain; charset=x-unknown", "caf\xc3\xa9 \xff",
         QStringLiteral(u"café \uFFFD")},
        {"base64Utf8", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64",
         "2LPZhNin2YU=", QStringLiteral(u"سلام")},
        {"base64MissingCharsetIsUtf8", "Content-Transfer-Encoding: BASE64", "Y2Fmw6k=", QStringLiteral(u"café")},
        {"qpLatin1", "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable",
         "caf=E9 =\r\nau lait", QStringLiteral(u"café au lait")},
        {"unknownCharsetBase64IsUtf8",
         "Content-Type: text/plain; charset=x-unknown\r\nContent-Transfer-Encoding: base64",
         "Y2Fmw6k=", QStringLiteral(u"café")},
        {"unknownTransferEncodingAsReceived", "Content-Transfer-Encoding: x-uuencode", "begin 644 f", "begin 644 f"},
        {"unknownTransferEncodingKeepsCharset",
         "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8-bit", "caf\xe9",
         QStringLiteral(u"café")},
        // Lenient path.
        {"base64GarbageAndMissingPadding", "Content-Transfer-Encoding: base64", "SGVs\r\n!!?? ## -- **\r\nbG8h",
         "Hello!"},
        {"base64DanglingCharacter", "Content-Transfer-Encoding: base64", "SGVsbG8hQ", "Hello!"},
        {"base64Windows1252OnTheLenientPath",
         "Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: base64", "gA*",
         QStringLiteral(u"€")},
        {"base64BadUtf8Replaced", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64",
         "w6n/", QStringLiteral(u"é\uFFFD")},
        {"qpBadEscapeKeptTheRestDecoded",
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable",
         "caf=C3=A9 =XY and soft=\r\nbreak", QStringLiteral(u"café =XY and softbreak")},
        {"wrongCharsetShownAsLatin1", "Content-Type: text/plain; charset=utf-8",
         "Gr\xfc\xdf"
         "e",
         QStringLiteral(u"Grüße")},
        {"emptyBody", "Content-Type: text/plain", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MimeMessage message = single(c.headers, c.body);
        // Every case here expects a value; the empty body gives an empty string rather than
        // std::nullopt.
        EXPECT_EQ(MimeTextReader::plainText(message), std::optional<QString>(c.text));
    }
}

// plainText and html each take the first body of their own kind and never convert one into the
// other, so an HTML-only message has no plain text. A text/plain part marked as an attachment is
// skipped.
TEST(MimeTextReader, FindsTheFirstBodyOfEachKind) {
    const QByteArray alternative =
        "Content-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/plain\n\nplain\n"
        "--a\nContent-Type: text/html\n\n<b>html</b>\n--a--\n";
    EXPECT_EQ(MimeTextReader::plainText(MimeParser::parse(alternative)), QStringLiteral("plain"));
    EXPECT_EQ(MimeTextReader::html(MimeParser::parse(alternative)), QStringLiteral("<b>html</b>"));

    const MimeMessage htmlOnly = MimeParser::parse("Content-Type: text/html\n\n<p>only</p>");
    EXPECT_EQ(MimeTextReader::plainText(htmlOnly), std::nullopt);
    EXPECT_EQ(MimeTextReader::html(htmlOnly), QStringLiteral("<p>only</p>"));

    const MimeMessage plainOnly = MimeParser::parse("Content-Type: text/plain\n\nonly");
    EXPECT_EQ(MimeTextReader::html(plainOnly), std::nullopt);

    // An attached text file before the real body is a file, not the body.
    const QByteArray attachedFirst =
        "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n"
        "Content-Disposition: attachment; filename=notes.txt\n\nnotes\n--m\nContent-Type: text/plain\n\nbody\n--m--\n";
    EXPECT_EQ(MimeTextReader::plainText(MimeParser::parse(attachedFirst)), QStringLiteral("body"));

    EXPECT_EQ(MimeTextReader::plainText(MimeParser::parse("Content-Type: image/png\n\nxx")), std::nullopt);
}

// The parts expected are those marked attachment in any letter case and the inline part with a
// filename, but none of the plain text bodies. Content-Disposition's filename wins over
// Content-Type's name. Encoded words and RFC 2231 percent-encoded names are decoded, a nameless
// part keeps an empty name, and parts inside the attached message are numbered under it, as 6.2.
TEST(MimeTextReader, AttachmentsNamesNumbersAndBytes) {
    const QByteArray raw =
        "Content-Type: multipart/mixed; boundary=m\n\n"
        "--m\nContent-Type: text/plain\n\nbody\n"
        "--m\nContent-Type: application/pdf; name=\"type-name.pdf\"\nContent-Disposition: attachment; "
        "filename=\"disp-name.pdf\"\nContent-Transfer-Encoding: base64\n\nJVBERi0=\n"
        "--m\nContent-Type: image/png; name=\"=?UTF-8?B?2LXZiNix2Kk=?=.png\"\nContent-Disposition: attachment\n"
        "Content-Transfer-Encoding: base64\n\nAAEC!!\n"
        "--m\nContent-Type: image/gif\nContent-Disposition: inline; filename=inline.gif\n\nGIF\n"
        "--m\nContent-Type: application/octet-stream\nContent-Disposition: ATTACHMENT\n"
        "Content-Transfer-Encoding: quoted-printable\n\na=3Db\n"
        "--m\nContent-Type: message/rfc822\nContent-Disposition: attachment; filename*=utf-8''fwd%20%E2%9C%93.eml\n\n"
        "Content-Type: multipart/mixed; boundary=i\n\n--i\n\ninner\n--i\nContent-Disposition: attachment; "
        "filename=inner.bin\n\nzz\n--i--\n"
        "--m--\n";
    const MimeMessage message = MimeParser::parse(raw);
    const QList<domain::MailAttachment> expected = {
        {"disp-name.pdf", "2"},
        {QStringLiteral(u"صورة.png"), "3"},
        {"inline.gif", "4"},
        {"", "5"},
        {QStringLiteral(u"fwd ✓.eml"), "6"},
        {"inner.bin", "6.2"},
    };
    EXPECT_EQ(MimeTextReader::attachments(message), expected);
    // contentBytes undoes the transfer encoding, including base64 with the trailing "!!" of part 3
    // and quoted-printable "a=3Db" to "a=b". An attached message comes back as its raw content
    // starting at the inner headers. An unencoded part comes back as its bytes without the
    // delimiter's line break.
    EXPECT_EQ(MimeTextReader::contentBytes(*message.findPart(u"2")), QByteArray("%PDF-"));
    EXPECT_EQ(MimeTextReader::contentBytes(*message.findPart(u"3")), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(MimeTextReader::contentBytes(*message.findPart(u"5")), QByteArray("a=b"));
    EXPECT_TRUE(MimeTextReader::contentBytes(*message.findPart(u"6")).startsWith("Content-Type: multipart/mixed"));
    EXPECT_EQ(MimeTextReader::contentBytes(*message.findPart(u"6.2")), QByteArray("zz"));
}

}  // namespace
}  // namespace qm::data::mime
