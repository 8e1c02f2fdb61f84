// What a reader sees of badly built and loosely labelled messages: the sender's text and every file.

#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"

#include <gtest/gtest.h>

namespace qm::data::mime {
namespace {

using domain::MailAttachment;

// One hand-built message and the exact reading expected. Unlike the corpus test, the whole plain
// and HTML texts are compared for equality, not containment.
struct ReadingCase {
    const char *name;
    QByteArray raw;
    std::optional<QString> plain;
    std::optional<QString> html;
    QList<MailAttachment> attachments;
};

// Headers and body of a one-part message.
QByteArray single(const QByteArray &headers, const QByteArray &body) {
    // The CRLF pair ends the last header line and adds the blank line. Callers join several
    // headers with "\r\n" and need no trailing separator.
    return headers + "\r\n\r\n" + body;
}

// A multipart/mixed message (boundary "b") of the given parts, each written with its own headers.
QByteArray mixed(std::initializer_list<QByteArray> parts) {
    // Uses LF line ends, unlike single(), so the cases exercise both styles. The parts are
    // numbered from "1" in the order given, which the expected attachment ids count on.
    QByteArray raw = "Content-Type: multipart/mixed; boundary=b\n\n";
    for (const auto &part : parts) {
        // Each part follows its own "--b" line. The part text already holds its headers, its blank
        // line and its body.
        raw += "--b\n" + part + "\n";
    }
    // The closing delimiter "--b--" ends the multipart.
    return raw + "--b--\n";
}

// The groups cover broken transfer encodings and wrong charset labels, where the reader decodes
// what it can and keeps the rest. They also cover named parts without an attachment disposition,
// which must still be listed, and attached parts that must never become a body. The last group
// covers header blocks that lack the blank line.
TEST(MimeReading, MalformedAndLooselyLabelledMessages) {
    // In qpStrayEquals the "=" before " a bargain" has no two hex digits after it, so it stays a
    // literal "=" while =C3=A9 becomes é. In utf8OneBadByte only the lone \xff turns into U+FFFD.
    // In utf8LabelOnWindowsText the bytes are not valid UTF-8, and the expected text shows them
    // read as Windows-1252. In asciiLabelOnUtf8Text, valid UTF-8 under an ASCII label is read as
    // UTF-8. In windows1252OnTheLenientPath the "*" lies outside the base64 alphabet, and the rest
    // is still expected to decode.
    const ReadingCase cases[] = {
        // Broken encodings: decode what can be decoded.
        {"qpStrayEquals",
         single("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable",
                "caf=C3=A9 costs 3 =E2=82=AC = a bargain"),
         QStringLiteral(u"café costs 3 € = a bargain"),
         std::nullopt,
         {}},
        {"utf8OneBadByte",
         single("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit",
                "caf\xc3\xa9 au lait \xff cr\xc3\xa8me"),
         QStringLiteral(u"café au lait \uFFFD crème"),
         std::nullopt,
         {}},
        {"base64Utf8OneBadByte",
         single("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64", "Y2Fmw6kg/yBjcsOobWU="),
         QStringLiteral(u"café \uFFFD crème"),
         std::nullopt,
         {}},
        {"utf8LabelOnWindowsText",
         single("Content-Type: text/plain; charset=utf-8",
                "Gr\xfc\xdf"
                "e f\xfcr 3 \x80"),
         QStringLiteral(u"Grüße für 3 €"),
         std::nullopt,
         {}},
        {"asciiLabelOnUtf8Text",
         single("Content-Type: text/plain; charset=us-ascii", "caf\xc3\xa9 \xe2\x88\x80x"),
         QStringLiteral(u"café ∀x"),
         std::nullopt,
         {}},
        {"noCharsetStrayEqualsLatin1",
         single("Content-Transfer-Encoding: quoted-printable", "caf=E9 = ok"),
         QStringLiteral(u"café = ok"),
         std::nullopt,
         {}},
        {"unknownCharsetBase64",
         single("Content-Type: text/plain; charset=x-martian\r\nContent-Transfer-Encoding: base64", "SGVsbG8sIHdvcmxk"),
         QStringLiteral("Hello, world"),
         std::nullopt,
         {}},
        {"unknownCharsetQuotedPrintable",
         single("Content-Type: text/html; charset=x-martian\r\nContent-Transfer-Encoding: quoted-printable",
                "<p>caf=C3=A9</p>"),
         std::nullopt,
         QStringLiteral(u"<p>café</p>"),
         {}},
        {"windows1252OnTheLenientPath",
         single("Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: base64",
                "gCCTcXVv*dGVklA=="),
         QStringLiteral(u"€ “quoted”"),
         std::nullopt,
         {}},
        {"iso8859_2OnTheLenientPath",
         single("Content-Type: text/plain; charset=iso-8859-2\r\nContent-Transfer-Encoding: quoted-printable",
                "=A3=F3d=BC = city"),
         QStringLiteral(u"Łódź = city"),
         std::nullopt,
         {}},

        // Files without "attachment".
        {"namedPdfWithoutDisposition",
         mixed({"Content-Type: text/plain\n\nSee the invoice.",
                "Content-Type: application/pdf; name=\"invoice.pdf\"\nContent-Transfer-Encoding: base64\n\nJVBERi0="}),
         QStringLiteral("See the invoice."),
         std::nullopt,
         {{"invoice.pdf", "2"}}},
        {"unnamedApplicationPart",
         mixed(
             {"Content-Type: text/plain\n\nSee the file.",
              "Content-Type: application/octet-stream; file=\"setup.exe\"\nContent-Transfer-Encoding: base64\n\nTVo="}),
         QStringLiteral("See the file."),
         std::nullopt,
         {{"", "2"}}},
        {"secondInlinePartWithFileName",
         mixed({"Content-Type: text/plain\n\nPhoto below.",
                "Content-Type: image/jpeg\nContent-Disposition: inline; filename=\"photo.jpg\"\n\n\xff\xd8",
                "Content-Type: text/plain\n\nMore text."}),
         QStringLiteral("Photo below."),
         std::nullopt,
         {{"photo.jpg", "2"}}},
        {"namedTextAfterTheBody",
         mixed(
             {"Content-Type: text/plain\n\nNotes attached.", "Content-Type: text/plain; name=\"notes.txt\"\n\nnotes"}),
         QStringLiteral("Notes attached."),
         std::nullopt,
         {{"notes.txt", "2"}}},
        {"namedTextAloneIsTheBody",
         single("Content-Type: text/plain; name=\"readme.txt\"", "read me"),
         QStringLiteral("read me"),
         std::nullopt,
         {}},
        {"inlineImagesShownOrNot",
         "Content-Type: multipart/related; boundary=r\n\n"
         "--r\nContent-Type: text/html\n\n<img src=\"CID:logo%40x\"><img src=cid:chart@x>\n"
         "--r\nContent-Type: image/png; name=logo.png\nContent-ID: <logo@x>\nContent-Disposition: inline\n\nP\n"
         "--r\nContent-Type: image/png; name=other.png\nContent-ID: <other@x>\n\nP\n"
         "--r\nContent-Type: image/png\nContent-ID: <chart@x>\nContent-Disposition: attachment; "
         "filename=chart.png\n\nP\n"
         "--r--\n",
         std::nullopt,
         QStringLiteral("<img src=\"CID:logo%40x\"><img src=cid:chart@x>"),
         {{"other.png", "3"}, {"chart.png", "4"}}},
        {"cidWithinAnAddressIsPartOfIt",
         "Content-Type: multipart/related; boundary=r\n\n"
         "--r\nContent-Type: text/html\n\n<img src=\"cid:a:cid:b@x\">\n"
         "--r\nContent-Type: image/png\nContent-ID: <b@x>\n\nP\n"
         "--r--\n",
         std::nullopt,
         QStringLiteral("<img src=\"cid:a:cid:b@x\">"),
         {{"", "2"}}},

        // Attached files are never the body.
        {"attachedHtmlIsNotTheHtmlBody",
         mixed({"Content-Type: text/plain\n\nThanks for your order.",
                "Content-Type: text/html\nContent-Disposition: attachment; filename=receipt.html\n\n<p>Receipt</p>"}),
         QStringLiteral("Thanks for your order."),
         std::nullopt,
         {{"receipt.html", "2"}}},
        {"attachedLogBeforeTheBody",
         mixed({"Content-Type: text/plain\nContent-Disposition: attachment; filename=app.log\n\nERROR disk full",
                "Content-Type: text/plain\n\nLog attached."}),
         QStringLiteral("Log attached."),
         std::nullopt,
         {{"app.log", "1"}}},
        {"gifLabelledTextIsNoBody",
         mixed({"Content-Type: text/html\n\n<p>A cat.</p>",
                "Content-Type: text/plain; name=cat.gif\nContent-Disposition: attachment\n"
                "Content-Transfer-Encoding: base64\n\nR0lGODlhAQABAIAAAA=="}),
         std::nullopt,
         QStringLiteral("<p>A cat.</p>"),
         {{"cat.gif", "2"}}},
        {"attachedMessageIsNotTheBody",
         mixed({"Content-Type: text/html\n\n<p>Forwarded.</p>",
                "Content-Type: message/rfc822\nContent-Disposition: attachment; filename=old.eml\n\n"
                "Subject: old\n\nold text"}),
         std::nullopt,
         QStringLiteral("<p>Forwarded.</p>"),
         {{"old.eml", "2"}}},

        // Header blocks without the blank line.
        {"messageHeadersRunIntoTheBoundary",
         "Subject: s\nContent-Type: multipart/mixed; boundary=b\n--b\nContent-Type: text/plain\n\nfirst part\n"
         "--b\nContent-Type: application/pdf; name=a.pdf\n\n%PDF\n--b--\n",
         QStringLiteral("first part"),
         std::nullopt,
         {{"a.pdf", "2"}}},
        {"partHeadersRunIntoTheBody",
         mixed({"Content-Type: text/plain; charset=utf-8\nHello, no blank line.\nNote: second line."}),
         QStringLiteral("Hello, no blank line.\nNote: second line."),
         std::nullopt,
         {}},
        {"messageHeadersRunIntoTheBody",
         "Subject: s\r\nContent-Type: text/html\r\n<p>Hi</p>\r\n",
         std::nullopt,
         QStringLiteral("<p>Hi</p>\n"),
         {}},
        {"firstHeaderLineFolded",
         " From: a@example.com\nContent-Type: multipart/alternative; boundary=b\n\n--b\n\nplain\n"
         "--b\nContent-Type: text/html\n\n<p>h</p>\n--b--\n",
         QStringLiteral("plain"),
         QStringLiteral("<p>h</p>"),
         {}},
        {"parameterWrappedWithoutBlank",
         mixed({"Content-Type: text/plain\n\nZip attached.",
                "Content-Type: application/x-zip-compressed; x-unix-mode=0600;\nname=\"foo.zip\"\n"
                "Content-Transfer-Encoding: base64\n\nUEsDBA=="}),
         QStringLiteral("Zip attached."),
         std::nullopt,
         {{"foo.zip", "2"}}},
    };
    // Each case is parsed once, and that one message feeds every check below.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MimeMessage message = MimeParser::parse(c.raw);
        const MimeTextReader::Reading reading = MimeTextReader::read(message);
        // Whole values are compared. In messageHeadersRunIntoTheBody the HTML keeps its trailing
        // line end, with CRLF turned into LF. In partHeadersRunIntoTheBody, "Note: second line."
        // stays body text because the header block already ended at the line before it.
        EXPECT_EQ(reading.plainText, c.plain);
        EXPECT_EQ(reading.html, c.html);
        // In inlineImagesShownOrNot the logo is referenced from the HTML through an upper-case CID
        // with %40 for "@", so it is not listed. other.png is never referenced and chart.png is
        // marked attachment, so both are listed. In cidWithinAnAddressIsPartOfIt the reference
        // names "a:cid:b@x", not "b@x", so the image is listed without a name.
        EXPECT_EQ(reading.attachments, c.attachments);
        // The one-at-a-time reads agree with the whole reading.
        EXPECT_EQ(MimeTextReader::plainText(message), c.plain);
        EXPECT_EQ(MimeTextReader::html(message), c.html);
        EXPECT_EQ(MimeTextReader::attachments(message), c.attachments);
    }
}

// contentBytes returns a file's bytes, not text, and applies quoted-printable only where it is
// well formed. =3D becomes "=" and the lone "= " stays. The "=" at the line end is a soft break
// that joins "z" and "!", giving "x=y = z!".
TEST(MimeReading, StrayEqualsInAFileKeepsItsBytes) {
    const MimeMessage message = MimeParser::parse(
        mixed({"Content-Type: text/plain\n\nbody",
               "Content-Type: text/csv; name=a.csv\nContent-Transfer-Encoding: quoted-printable\n\nx=3Dy = z=\n!"}));
    // Part "2" is the CSV, the second part handed to mixed().
    const MimePart *file = message.findPart(u"2");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MimeTextReader::contentBytes(*file), QByteArray("x=y = z!"));
}

}  // namespace
}  // namespace qm::data::mime
