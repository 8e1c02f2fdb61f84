// MIME throughput: parse + decode of a large multipart message and of the corpus, and composing a message
// with a 20 MB attachment. Figures are bytes of message per second.

#include "data/mime/address_list.h"
#include "data/mime/mail_date.h"
#include "data/mime/mime_composer.h"
#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"
#include "data/mime/transfer_encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

namespace {

using namespace qm::data::mime;

// A deterministic byte stream. The same size and seed always give the same attachment, so encoded
// sizes and timings repeat across runs.
QByteArray pseudoRandomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes) {
        // A linear congruential step over 32-bit unsigned arithmetic. Only the top byte is kept,
        // because the low bits of such a generator cycle quickly.
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return bytes;
}

// About 12 MB: a quoted-printable UTF-8 text, an HTML alternative, three base64 attachments and an attached
// message with its own parts.
QByteArray largeMultipart() {
    QByteArray text;
    // Repeats the line until the text reaches at least 400 KB. The UTF-8 multi-byte characters
    // make the quoted-printable encoding produce many escapes.
    while (text.size() < 400 * 1024) {
        text +=
            QStringLiteral(u"Quarterly numbers — مرحبا بالعالم — café prices and a few more words here.\n").toUtf8();
    }
    QByteArray html = "<html><body>";
    while (html.size() < 600 * 1024) {
        html += "<p>Paragraph with <b>bold</b> text and a <a href=\"https://example.com/x\">link</a>.</p>\r\n";
    }
    html += "</body></html>";
    QByteArray crlfText = text;
    // Converted to CRLF before encoding, so the quoted-printable body carries the line ends a mail
    // transport would send.
    crlfText.replace("\n", "\r\n");

    QByteArray raw =
        "From: \"Report Bot\" <bot@example.com>\r\nTo: a@example.org, \"B\" <b@example.org>\r\n"
        "Subject: =?utf-8?Q?Quarterly_r=C3=A9port?=\r\nDate: Tue, 3 Jun 2025 14:07:09 +0200\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"mixed-b\"\r\n\r\n"
        "--mixed-b\r\nContent-Type: multipart/alternative; boundary=\"alt-b\"\r\n\r\n"
        "--alt-b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
        encodeQuotedPrintable(crlfText) +
        "\r\n--alt-b\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + html +
        "\r\n--alt-b--\r\n";
    // Three 3 MB binary files. Base64 grows each to about 4 MB, which makes up most of the roughly
    // 12 MB message.
    for (int i = 0; i < 3; ++i) {
        raw += "--mixed-b\r\nContent-Type: application/pdf; name=\"file" + QByteArray::number(i) +
               ".pdf\"\r\nContent-Disposition: attachment; filename=\"file" + QByteArray::number(i) +
               ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               encodeBase64Lines(pseudoRandomBytes(3 * 1024 * 1024, quint32(i + 1)));
    }
    // The attached message nests its own multipart, so the parser must descend into a
    // message/rfc822 part to find the 256 KB image.
    raw +=
        "--mixed-b\r\nContent-Type: message/rfc822\r\n\r\nFrom: x@example.com\r\nSubject: inner\r\n"
        "Content-Type: multipart/mixed; boundary=\"inner-b\"\r\n\r\n--inner-b\r\nContent-Type: text/plain\r\n\r\n"
        "inner text\r\n--inner-b\r\nContent-Type: image/png\r\nContent-Disposition: attachment; filename=a.png\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        encodeBase64Lines(pseudoRandomBytes(256 * 1024, 9)) + "--inner-b--\r\n\r\n--mixed-b--\r\n";
    return raw;
}

// Everything a reader asks of a message: both bodies, the attachments with their bytes, the summary headers.
qsizetype readWhole(const QByteArray &raw) {
    // Parses once; every read below works on this one parsed tree.
    const MimeMessage message = MimeParser::parse(raw);
    qsizetype total = 0;
    total += MimeTextReader::plainText(message).value_or(QString()).size();
    total += MimeTextReader::html(message).value_or(QString()).size();
    for (const auto &attachment : MimeTextReader::attachments(message)) {
        // Each attachment is looked up again by fetchId and fully decoded, so base64 decoding is
        // part of the measured cost.
        total += MimeTextReader::contentBytes(*message.findPart(attachment.fetchId)).size();
    }
    total += message.headers().text("Subject").value_or(QString()).size();
    total += parseAddressList(QByteArrayView(message.headers().value("From").value_or(QByteArray()))).size();
    total += parseAddressList(QByteArrayView(message.headers().value("To").value_or(QByteArray()))).size();
    // Adds 1 when the date parses and 0 when it does not; only the work matters, not the sum.
    total += parseMailDate(message.headers().value("Date").value_or(QByteArray())).has_value();
    // The total depends on every decoded piece, so DoNotOptimize keeps the compiler from dropping
    // any of that work.
    return total;
}

void BM_ParseDecodeLargeMultipart(benchmark::State &state) {
    const QByteArray raw = largeMultipart();
    for (auto _ : state) {
        benchmark::DoNotOptimize(readWhole(raw));
    }
    // Bytes per iteration are the raw message size, so the reported rate is message bytes per
    // second.
    state.SetBytesProcessed(state.iterations() * raw.size());
    state.counters["message_MB"] = double(raw.size()) / (1024 * 1024);
}
BENCHMARK(BM_ParseDecodeLargeMultipart)->Unit(benchmark::kMillisecond);

void BM_ParseOnlyLargeMultipart(benchmark::State &state) {
    const QByteArray raw = largeMultipart();
    for (auto _ : state) {
        // Parses only. Reading the root's child count gives DoNotOptimize a value without decoding
        // any part.
        benchmark::DoNotOptimize(MimeParser::parse(raw).root().children().size());
    }
    state.SetBytesProcessed(state.iterations() * raw.size());
}
BENCHMARK(BM_ParseOnlyLargeMultipart)->Unit(benchmark::kMillisecond);

void BM_CorpusLoop(benchmark::State &state) {
    // The corpus path is built from this source file's location at compile time. It resolves only
    // where the source tree still sits at that path.
    const QDir dir(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../tests/data/mime/corpus"));
    QList<QByteArray> messages;
    qsizetype bytes = 0;
    // Only .eml files are loaded; files that fail to open are skipped and not counted in bytes.
    for (const auto &name : dir.entryList({"*.eml"}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            messages.append(file.readAll());
            bytes += messages.last().size();
        }
    }
    if (messages.isEmpty()) {
        // With no messages the run reports an error and stops, instead of timing an empty loop.
        state.SkipWithError("corpus not found");
        return;
    }
    for (auto _ : state) {
        for (const auto &raw : messages) {
            benchmark::DoNotOptimize(readWhole(raw));
        }
    }
    // One iteration reads the whole corpus once. Bytes and items are therefore corpus totals
    // multiplied by iterations.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * messages.size());
}
BENCHMARK(BM_CorpusLoop)->Unit(benchmark::kMicrosecond);

void BM_Compose20MbAttachment(benchmark::State &state) {
    qm::domain::ComposeDraft draft;
    draft.to = {QStringLiteral("a@example.org")};
    draft.subject = QStringLiteral(u"Report — تقرير");
    draft.body = QStringLiteral("Please find the file attached.\n").repeated(20);
    // Built once outside the loop, so only composing and rendering is timed, not byte generation.
    const auto bytes = std::make_shared<const QByteArray>(pseudoRandomBytes(20 * 1024 * 1024, 7));
    draft.attachments = {{QStringLiteral("data.bin"), bytes}};
    for (auto _ : state) {
        const QByteArray raw = mimeComposer.compose(draft, QStringLiteral("me@example.com"), QString()).render();
        benchmark::DoNotOptimize(raw.size());
    }
    // The rate counts attachment bytes, not the size of the rendered message, which base64 makes
    // about a third larger.
    state.SetBytesProcessed(state.iterations() * bytes->size());
}
BENCHMARK(BM_Compose20MbAttachment)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State &state) {
    // Encoding 8 MB gives roughly 10.7 MB of base64 plus line breaks. The rate is measured against
    // that encoded size.
    const QByteArray encoded = encodeBase64Lines(pseudoRandomBytes(8 * 1024 * 1024, 3));
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeBase64Strict(encoded).size());
    }
    state.SetBytesProcessed(state.iterations() * encoded.size());
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

}  // namespace

// Provides main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
