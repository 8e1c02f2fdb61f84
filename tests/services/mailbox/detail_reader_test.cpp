#include "services/mailbox/detail_reader.h"
#include "data/mime/transfer_encoding.h"
#include "open_digest.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Opening lists a file the sender never marked as an attachment, and forwarding then carries its bytes.
TEST(DetailReaderTest, FilesWithoutDispositionAreListedAndForwarded) {
    const QByteArray raw =
        "Message-ID: <m1@example.com>\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: multipart/related; boundary=r\r\n\r\n"
        "--r\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:logo@x\">\r\n"
        "--r\r\nContent-Type: image/png; name=logo.png\r\nContent-ID: <logo@x>\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\niVBORw==\r\n--r--\r\n"
        "--b\r\nContent-Type: application/pdf; name=\"invoice.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "JVBERi0=\r\n"
        "--b\r\nContent-Type: text/plain; name=\"notes.txt\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "a=3Db = c\r\n--b--\r\n";
    domain::MailSummary summary;
    summary.uid = 7;
    const domain::MailDetail detail = services::detailFromMessage(raw, summary);
    EXPECT_EQ(detail.html, QStringLiteral("<img src=\"cid:logo@x\">"));
    // A named text file beside an HTML body is a file, never the plain text a reply would quote.
    EXPECT_EQ(detail.plainText, std::nullopt);
    const QList<domain::MailAttachment> files = {{"invoice.pdf", "2"}, {"notes.txt", "3"}};
    EXPECT_EQ(detail.attachments, files);

    const QList<domain::DraftAttachment> forwarded = services::attachmentsFromMessage(raw, detail.attachments);
    ASSERT_EQ(forwarded.size(), 2);
    EXPECT_EQ(forwarded[0].name, QStringLiteral("invoice.pdf"));
    EXPECT_EQ(*forwarded[0].bytes, QByteArray("%PDF-"));
    EXPECT_EQ(forwarded[1].name, QStringLiteral("notes.txt"));
    EXPECT_EQ(*forwarded[1].bytes, QByteArray("a=b = c"));
}

// A message that cannot be read in time still opens with its text and every file's name, and says that it is
// incomplete; in time, nothing is missing.
TEST(DetailReaderTest, ReadingPastItsDeadlineShowsWhatItHas) {
    QByteArray raw =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nHello\r\n";
    for (int i = 0; i < 1000; ++i) {
        raw += "--b\r\nContent-Type: image/png; name=\"i" + QByteArray::number(i) + ".png\"\r\nContent-ID: <i" +
               QByteArray::number(i) + ">\r\n\r\nx\r\n";
    }
    raw += "--b--\r\n";
    struct Case {
        const char *name;
        QDeadlineTimer deadline;
        bool partly;
    };
    const Case cases[] = {
        {"inTime", QDeadlineTimer(QDeadlineTimer::Forever), false},
        {"pastTheDeadline", QDeadlineTimer(0), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const domain::MailDetail detail = services::detailFromMessage(raw, {}, c.deadline);
        EXPECT_EQ(detail.plainText, QStringLiteral("Hello"));
        EXPECT_EQ(detail.attachments.size(), 1000);
        EXPECT_EQ(detail.readPartly, c.partly);
        EXPECT_EQ(detail.attachmentSizes.size() < 1000, c.partly);
        EXPECT_EQ(detail.inlineParts.size() < 1000, c.partly);
    }
}

// A message handed over gives back the memory of its large text bodies as they are read: what it shows must be
// what the same message shows when its bytes are shared and kept, down to the files and inline parts read
// after the texts from the same bytes.
TEST(DetailReaderTest, HandedOverMessageShowsWhatASharedOneShows) {
    using data::mime::encodeBase64Lines;
    using data::mime::encodeQuotedPrintable;
    const QByteArray text =
        QByteArray("Line of text, caf\xC3\xA9 \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\r\n").repeated(60000);
    const QByteArray file = encodeBase64Lines(QByteArray("\x01\x02\x03\xFF", 4).repeated(300000));
    const QByteArray type = "Content-Type: text/plain; charset=utf-8\r\n";
    struct Case {
        const char *name;
        QByteArray raw;
    };
    const Case cases[] = {
        {"base64Body", type + "Content-Transfer-Encoding: base64\r\n\r\n" + encodeBase64Lines(text)},
        {"eightBitBody", type + "\r\n" + text},
        {"noCharsetNotUtf8", "Content-Type: text/plain\r\n\r\n" + text + "caf\xE9\r\n"},
        {"alternativeThenFile",
         "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
         "Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\n" +
             type + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + encodeQuotedPrintable(text) +
             "\r\n--a\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             encodeBase64Lines("<p>" + text + "<img src=\"cid:pic\">") +
             "--a--\r\n--m\r\nContent-Type: image/png\r\nContent-ID: <pic>\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" +
             file +
             "--m\r\nContent-Type: application/octet-stream; name=d.bin\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" +
             file + "--m--\r\n"},
        // A body that is also an inline part is read again after its text.
        {"bodyWithContentId", type + "Content-ID: <body>\r\n\r\n" + text},
        // Labelled base64 but written out as text: the lenient path shows the body itself.
        {"base64LabelOnText", type + "Content-Transfer-Encoding: base64\r\n\r\n" + text},
        {"brokenUtf8Late", type + "\r\n" + text + "\xC3(\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const domain::MailDetail shared = services::detailFromMessage(c.raw, {});
        QByteArray own(c.raw.constData(), c.raw.size());
        const domain::MailDetail handedOver = services::detailFromMessage(std::move(own), {});
        ASSERT_TRUE(shared.plainText || shared.html);
        EXPECT_EQ(services::testing::openDigest(handedOver).toStdString(),
                  services::testing::openDigest(shared).toStdString());
    }
}

}  // namespace
