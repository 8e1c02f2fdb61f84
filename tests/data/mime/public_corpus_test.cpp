// The messages of a public MIME corpus (real mail and deliberately malformed mail, installed by
// scripts/setup): what a reader sees of each.

#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace qm::data::mime {
namespace {

using domain::MailAttachment;

// The corpus location is fixed when the tests are built, through the QM_PUBLIC_MIME_CORPUS macro,
// and every path below is relative to it.
QString corpusRoot() {
    return QStringLiteral(QM_PUBLIC_MIME_CORPUS);
}

// Returns the raw bytes of one corpus file. A file that cannot be opened is recorded as a
// non-fatal failure and yields an empty array, so the remaining cases still run and the report
// names the file that is missing.
QByteArray readCorpus(const QString &relativePath) {
    QFile file(corpusRoot() + u'/' + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing " << relativePath.toStdString() << " (scripts/setup installs the corpus)";
        return {};
    }
    return file.readAll();
}

// One expected reading. It holds a fragment that must appear in the plain and in the HTML text,
// where an empty optional demands that the body be absent, and the exact attachment list.
struct CorpusCase {
    const char *file;
    std::optional<QString> plainHas;  // a piece of the plain text, or none when there must be none
    std::optional<QString> htmlHas;
    // Compared whole and in order. Each entry pairs a file name with a part number, such as "2" or
    // "1.2", by which the file is fetched again.
    QList<MailAttachment> attachments;
};

// Presence must match before content is checked. ASSERT_EQ returns from this helper on a mismatch,
// so a missing body is not reported a second time as lacking the piece. No text in the corpus,
// however malformed, may decode to U+FFFD; the first 200 characters are printed to show what was
// read.
void expectText(const std::optional<QString> &text, const std::optional<QString> &piece, const char *what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(text.has_value(), piece.has_value());
    if (text) {
        EXPECT_TRUE(text->contains(*piece)) << text->left(200).toStdString();
        EXPECT_FALSE(text->contains(QChar(0xFFFD))) << text->left(200).toStdString();
    }
}

// Each listed message goes the whole way from raw bytes through MimeParser::parse and
// MimeTextReader::read. Its reading is then checked against its case, so a change in either the
// parser or the reader shows up here.
TEST(PublicCorpus, TheSendersTextAndEveryFile) {
    // Rows with std::nullopt in both text columns, such as barren-content-type, expect a message
    // whose only content is a listed file. An entry like {"", "1"} is a file listed by part number
    // although it carries no name, so it can still be fetched.
    const CorpusCase cases[] = {
        // Malformed on purpose.
        {"low-quality/bad-final-boundary.raw", "A text section", std::nullopt, {{"foo_9E5D72.zip", "2"}}},
        {"low-quality/bad-header-start.raw", "A text section", std::nullopt, {}},
        {"low-quality/bad-header-wrap.raw", "A text section", std::nullopt, {{"7DDA4_foo_9E5D72.zip", "2"}}},
        {"low-quality/empty-header.raw", "A text section", std::nullopt, {}},
        {"low-quality/html-only-inline.raw", std::nullopt, "Test of HTML section", {}},
        {"low-quality/incorrect-charset.raw", QStringLiteral(u"∮ E⋅da = Q"), std::nullopt, {}},
        {"low-quality/malformed-base64-attach.raw", "A text section", std::nullopt, {{"some.doc", "2"}}},
        {"low-quality/missing-content-type.raw", "A plain text email", std::nullopt, {}},
        {"low-quality/missing-content-type2.raw", "A text section", std::nullopt, {}},
        {"low-quality/unk-charset-html-only.raw", std::nullopt, "<p>Hello World!</p>", {}},
        {"low-quality/unk-charset-part.raw", "A text section", std::nullopt, {{"foo_9E5D72.zip", "2"}}},
        {"low-quality/unk-encoding-part.raw", "A text section", std::nullopt, {{"foo_9E5D72.zip", "2"}}},
        {"mail/mime-bad-content-transfer-encoding.raw", "ploozdect  nispplul", "<meta http-equiv", {}},
        {"parts/empty-ctype-bad-content.raw", "Please do not reply to this e-mail message.", std::nullopt, {}},
        {"parts/multimixed-no-closing-boundary.raw", std::nullopt, "Hello,", {}},
        {"parts/quoted-printable.raw", "Start=ABC=Finish", std::nullopt, {}},
        {"parts/barren-content-type.raw", std::nullopt, std::nullopt, {{"", "1"}}},
        // Files with and without "attachment".
        {"mail/attachment-octet.raw", "A text section", std::nullopt, {{"", "2"}}},
        {"mail/attachment-only-inline.raw", std::nullopt, std::nullopt, {{"favicon.jpg", "1"}}},
        {"mail/attachment-only-no-disposition.raw", std::nullopt, std::nullopt, {{"favicon.jpg", "1"}}},
        {"mail/attachment-only-text-attachment.raw", std::nullopt, std::nullopt, {{"test.csv", "1"}}},
        {"mail/attachment.raw", "A text section", std::nullopt, {{"test.html", "2"}}},
        {"mail/html-mime-inline.raw", "Test of text section", "Test of HTML section", {}},
        {"mail/inlinemultipart.raw", "Simple text.", std::nullopt, {{"test.pdf", "2"}, {"test.txt", "3"}}},
        {"mail/mime-bad-8bit-filename.raw", "Text part", std::nullopt, {{QStringLiteral(u"管理.doc"), "2"}}},
        {"mail/mime-signed.raw", "Section one", std::nullopt, {{"signature.asc", "1.2"}}},
        {"mail/mime-unquoted-tspecials-param.raw",
         "Thank you for booking with easyHotel.",
         std::nullopt,
         {{"Invoice_(302232133150612).pdf", "2"}}},
        {"mail/other-multi-related.raw", "Plain text.", "HTML text.", {{"image001.png", "2"}, {"image002.png", "3"}}},
        {"mail/other-parts.raw", "A text section", std::nullopt, {{"B05.gif", "2"}}},
        {"parts/chardet-fail-non-txt.raw", std::nullopt, std::nullopt, {{"rzkly.gif", "1"}}},
        {"parts/nestedmulti.raw", "A text section", "An HTML section", {{"attach.txt", "2.2"}, {"attach2.txt", "2.3"}}},
        {"parts/unquoted-ctype-param-special.raw", std::nullopt, std::nullopt, {{"calendar.ics", "1"}}},
        // Charsets.
        {"mail/qp-utf8-header.raw", "Lorem ipsum", "Lorem ipsum", {}},
        {"parts/chardet-success-iso-8859-1.raw", QStringLiteral(u"Drachenköpfe"), std::nullopt, {}},
    };
    // SCOPED_TRACE attaches the file name to every failure raised inside this iteration, including
    // the ones raised in expectText.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const MimeTextReader::Reading reading = MimeTextReader::read(MimeParser::parse(readCorpus(c.file)));
        expectText(reading.plainText, c.plainHas, "plain");
        expectText(reading.html, c.htmlHas, "html");
        EXPECT_EQ(reading.attachments, c.attachments);
    }
}

// Over every message of the corpus: reading never fails, every part decodes, and no named part goes missing
// (each one is a body, an image the HTML shows, or a listed file that forwarding can find again).
TEST(PublicCorpus, EveryMessageReadsAndNoNamedPartIsLost) {
    // Visits every .raw file under the root, subdirectories included. This covers files the table
    // above does not list.
    QDirIterator it(corpusRoot(), {QStringLiteral("*.raw")}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        ++files;
        // The iterator yields full paths. The root and its separating slash are cut off because
        // readCorpus adds them back.
        const MimeMessage message = MimeParser::parse(readCorpus(path.mid(corpusRoot().size() + 1)));
        const MimeTextReader::Reading reading = MimeTextReader::read(message);
        // The fetch ids of the listed files, matched below against the part numbers of named
        // parts.
        QSet<QString> listed;
        for (const auto &attachment : reading.attachments) {
            // Every listed file must be found again by its fetch id, the lookup that forwarding
            // relies on.
            EXPECT_NE(message.findPart(attachment.fetchId), nullptr) << attachment.fetchId.toStdString();
            listed.insert(attachment.fetchId);
        }
        // The chosen bodies are compared by address with the parts the walk visits. That only
        // works because both come from this same message object.
        const MimeTextReader::Bodies bodies = MimeTextReader::findBodies(message.root());
        // Held in a std::function so that the lambda can call itself, through the captured
        // reference, for each child.
        std::function<void(const MimePart &)> walk = [&](const MimePart &part) {
            if (part.contentType().type() == "text") {
                // Every text part must decode without throwing, whether or not it became a body.
                EXPECT_NO_THROW(MimeTextReader::decodeText(part));
            }
            const bool named = !MimeTextReader::fileName(part).isEmpty();
            // An image counts as shown when it has a Content-ID and the HTML contains any "cid:"
            // at all. The particular id is not matched, so one cid link exempts every image with a
            // Content-ID.
            const bool shownImage = part.contentType().type() == "image" && part.headers().value("Content-ID") &&
                                    reading.html.value_or(QString()).contains(u"cid:");
            // A named leaf part that is neither chosen body nor such an image must be listed under
            // its own part number. Multipart containers are skipped because the walk checks their
            // children.
            if (named && !part.isMultipart() && &part != bodies.plain && &part != bodies.html && !shownImage) {
                EXPECT_TRUE(listed.contains(part.partNumber())) << part.partNumber().toStdString();
            }
            for (const auto &child : part.children()) {
                walk(child);
            }
        };
        walk(message.root());
    }
    // Guards against an empty or misplaced corpus, where the loop above would pass without
    // checking anything.
    EXPECT_GE(files, 70) << "the corpus is not where scripts/setup installs it";
}

}  // namespace
}  // namespace qm::data::mime
