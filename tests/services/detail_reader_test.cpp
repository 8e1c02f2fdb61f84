#include "services/mailbox/detail_reader.h"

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

}  // namespace
