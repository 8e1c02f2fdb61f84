// Real-world-shaped messages from tests/data/mime/corpus: what a reader shows for each.

#include "data/mime/address_list.h"
#include "data/mime/mail_date.h"
#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace qm::data::mime {
namespace {

// QM_TEST_SOURCE_DIR must expand to a string literal, because it is joined to the rest of the path
// by literal concatenation. The corpus is therefore read from the source tree.
QString corpusDir() {
    return QStringLiteral(QM_TEST_SOURCE_DIR "/tests/data/mime/corpus");
}

// A missing file adds a non-fatal failure that names the file, then returns an empty array. The
// calling test keeps running and parses empty input for that case.
QByteArray readCorpus(const QString &name) {
    QFile file(corpusDir() + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing corpus file " << name.toStdString();
        return {};
    }
    return file.readAll();
}

// One row of expectations for a corpus message. A nullopt in plain or html means the reader must
// return no body of that kind, and an empty attachment list means none are expected.
struct CorpusCase {
    const char *file;
    QString subject;
    domain::MailPerson from;
    std::optional<QString> plain;
    std::optional<QString> html;
    QList<domain::MailAttachment> attachments;
    QString utcDate;  // empty when the message has none
};

// The cases are checked in order in one test, so SCOPED_TRACE is what tells a failure's file
// apart.
TEST(MimeCorpus, EachMessageReadsAsExpected) {
    const CorpusCase cases[] = {
        {"alternative.eml",
         QStringLiteral(u"Café offers for you"),
         {"news@shop.example", "Shop Team"},
         QStringLiteral(u"Café prices this week: 3 € per cup, and a long line that is soft-broken."),
         QStringLiteral(u"<p>Café prices</p>"),
         {},
         "2025-06-03T12:07:09Z"},
        {"related_cid.eml",
         "Floor plan",
         {"omar@example.net", "Omar"},
         QStringLiteral("See the plan below."),
         QStringLiteral("<p>See the plan below.</p><img src=\"cid:plan@x\">"),
         {{"plan.pdf", "2"}},
         "2025-06-04T09:00:00Z"},
        {"nested_rfc822.eml",
         "Fwd: Minutes",
         {"lea@example.com", "Lea"},
         QStringLiteral("See the forwarded minutes."),
         std::nullopt,
         {{"Minutes.eml", "2"}, {"votes.csv", "2.2"}},
         "2025-06-05T09:30:00Z"},
        {"broken_base64.eml",
         "broken base64",
         {"bot@example.com", std::nullopt},
         QStringLiteral("Hello, broken world!"),
         std::nullopt,
         {},
         ""},
        {"wrong_charset.eml",
         "wrong charset",
         {"x@example.com", std::nullopt},
         QStringLiteral(u"Grüße aus Köln\n"),
         std::nullopt,
         {},
         ""},
        {"windows1256_arabic.eml",
         QStringLiteral(u"تحية"),
         {"sara@example.sa", QStringLiteral(u"سارة")},
         QStringLiteral(u"مرحبا بالعالم\n"),
         std::nullopt,
         {},
         "2025-06-08T05:15:00Z"},
        {"utf8_arabic_html.eml",
         QStringLiteral(u"اجتماع الغد"),
         {"noor@example.ae", QStringLiteral(u"نور")},
         std::nullopt,
         QStringLiteral(u"<p dir=\"rtl\">السلام عليكم</p>"),
         {},
         "2025-06-09T08:00:00Z"},
        {"iso2022jp.eml",
         QStringLiteral(u"会議"),
         {"taro@example.jp", std::nullopt},
         QStringLiteral(u"こんにちは、世界\n"),
         std::nullopt,
         {},
         "2025-06-10T09:00:00Z"},
        {"no_content_type.eml",
         "legacy",
         {"old@example.com", std::nullopt},
         QStringLiteral(u"Café crème\n"),
         std::nullopt,
         {},
         "2025-06-11T12:00:00Z"},
        {"huge_headers.eml",
         "huge headers",
         {"list@example.com", std::nullopt},
         QStringLiteral("Body after huge headers.\n"),
         std::nullopt,
         {},
         ""},
        {"attachment_names.eml",
         "names",
         {"a@example.com", std::nullopt},
         QStringLiteral("Files attached."),
         std::nullopt,
         {{QStringLiteral(u"تقرير.pdf"), "2"}, {QStringLiteral(u"€ rates 2025.xlsx"), "3"}, {"notes \"q\".txt", "4"}},
         ""},
    };
    // Each case parses the whole file, then checks the subject, the first From address, both
    // bodies, the attachment list and the Date header.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const MimeMessage message = MimeParser::parse(readCorpus(QString::fromLatin1(c.file)));
        // A missing Subject header reads as an empty string, so an empty expected subject would
        // also pass when the header is absent.
        EXPECT_EQ(message.headers().text("Subject").value_or(QString()), c.subject);
        // A missing From header becomes an empty array here. The address list then comes back
        // empty, and the assertion below stops the test.
        const auto from = parseAddressList(QByteArrayView(message.headers().value("From").value_or(QByteArray())));
        // ASSERT returns from the whole test function, so one failing case skips every case after
        // it in the table.
        ASSERT_FALSE(from.isEmpty());
        EXPECT_EQ(from.first(), c.from);
        // std::optional is compared as a whole, so an expected nullopt fails if the reader returns
        // any text, even an empty string.
        EXPECT_EQ(MimeTextReader::plainText(message), c.plain);
        EXPECT_EQ(MimeTextReader::html(message), c.html);
        EXPECT_EQ(MimeTextReader::attachments(message), c.attachments);
        const auto date = message.headers().value("Date");
        // An empty utcDate means the Date header must be absent, not merely unparseable.
        if (c.utcDate.isEmpty()) {
            EXPECT_FALSE(date.has_value());
        } else {
            ASSERT_TRUE(date.has_value());
            const auto parsed = parseMailDate(*date);
            ASSERT_TRUE(parsed.has_value());
            // The parsed time is moved to UTC before it is formatted as ISO, so the expected
            // strings in the table all end in Z whatever offset the header carries.
            EXPECT_EQ(parsed->toUTC().toString(Qt::ISODate), c.utcDate);
        }
    }
}

// Checks that a message with hundreds of Received lines and a very long References header keeps
// every repeated field and the full value from its first to its last id.
TEST(MimeCorpus, HugeHeadersKeepEveryField) {
    const MimeMessage message = MimeParser::parse(readCorpus("huge_headers.eml"));
    EXPECT_EQ(message.headers().values("Received").size(), 400);
    const QByteArray references = message.headers().value("References").value_or(QByteArray());
    EXPECT_TRUE(references.startsWith("<ref0@example.com>"));
    EXPECT_TRUE(references.endsWith("<ref1499@example.com>"));
}

TEST(MimeCorpus, EveryFileParsesAndEveryPartDecodes) {
    // The directory listing is sorted by name and filtered to *.eml files. Any file added to the
    // corpus is walked here even without a row in the table above.
    const QStringList files = QDir(corpusDir()).entryList({"*.eml"}, QDir::Files);
    // Guards against a wrong or empty corpus path letting the loop pass with nothing checked. The
    // table above names eleven files.
    ASSERT_GE(files.size(), 10);
    for (const auto &file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray raw = readCorpus(file);
        const MimeMessage message = MimeParser::parse(raw);
        // The parsed message must keep the input bytes at their full length, even for broken
        // files.
        EXPECT_EQ(message.raw().size(), raw.size());
        // std::function lets the lambda call itself for child parts, and it captures walk by
        // reference for that.
        std::function<void(const MimePart &)> walk = [&](const MimePart &part) {
            if (part.contentType().type() == "text") {
                // Text parts must decode without throwing, even when their transfer encoding or
                // charset is broken.
                EXPECT_NO_THROW(MimeTextReader::decodeText(part));
            }
            // The result is discarded. The call only has to return, because an exception escaping
            // it makes gtest fail the test.
            MimeTextReader::contentBytes(part);
            for (const auto &child : part.children()) {
                walk(child);
            }
        };
        walk(message.root());
    }
}

}  // namespace
}  // namespace qm::data::mime
