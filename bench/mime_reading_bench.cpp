// Reading large messages: what opening a message costs (parse, bodies, file list) and what forwarding its
// files costs, each at three sizes so that the growth shows. Linear code doubles its time with the size.

#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"
#include "data/mime/transfer_encoding.h"
#include "services/mailbox/detail_reader.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qm::data::mime;

constexpr qsizetype kMiB = 1024 * 1024;

// Text of UTF-8 lines ("é", "€", Arabic) with CR LF line ends, about `size` bytes.
QByteArray textLines(qsizetype size) {
    const QByteArray line =
        QStringLiteral(u"Quarterly numbers: café 3 € — مرحبا بالعالم — and some plain words to fill a line.\r\n")
            .toUtf8();
    QByteArray text;
    text.reserve(size + line.size());
    while (text.size() < size) {
        text += line;
    }
    return text;
}

// One text/plain body, sent 8bit with CR LF line ends.
QByteArray crlfTextMessage(qsizetype size) {
    return "From: a@example.com\r\nSubject: long\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" +
           textLines(size);
}

// One text/plain body in base64; `size` counts the encoded body.
QByteArray base64TextMessage(qsizetype size) {
    return "From: a@example.com\r\nSubject: long\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           encodeBase64Lines(textLines(size / 4 * 3));
}

// A short text part, then a quoted-printable HTML body whose closing boundary never comes.
QByteArray unclosedBoundaryMessage(qsizetype size) {
    return "From: a@example.com\r\nContent-Type: multipart/alternative; boundary=\"b-1\"\r\n\r\n"
           "--b-1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the HTML.\r\n"
           "--b-1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           encodeQuotedPrintable(textLines(size / 2));
}

// A text part and `count` small named files.
QByteArray manyAttachmentsMessage(int count) {
    QByteArray raw =
        "From: a@example.com\r\nContent-Type: multipart/mixed; boundary=\"b-1\"\r\n\r\n"
        "--b-1\r\nContent-Type: text/plain\r\n\r\nMany files.\r\n";
    raw.reserve(raw.size() + qsizetype(count) * 150);
    for (int i = 0; i < count; ++i) {
        raw += "--b-1\r\nContent-Type: application/pdf; name=\"f" + QByteArray::number(i) +
               ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n";
    }
    raw += "--b-1--\r\n";
    return raw;
}

// Opening: everything the reading pane gets.
void openMessage(benchmark::State &state, const QByteArray &raw) {
    for (auto _ : state) {
        const MimeTextReader::Reading reading = MimeTextReader::read(MimeParser::parse(raw));
        benchmark::DoNotOptimize(reading.plainText.value_or(QString()).size() + reading.attachments.size());
    }
    state.SetBytesProcessed(state.iterations() * raw.size());
    state.counters["message_MB"] = double(raw.size()) / kMiB;
}

void BM_OpenCrlfTextBody(benchmark::State &state) {
    openMessage(state, crlfTextMessage(state.range(0) * kMiB));
}
BENCHMARK(BM_OpenCrlfTextBody)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_OpenBase64TextBody(benchmark::State &state) {
    openMessage(state, base64TextMessage(state.range(0) * kMiB));
}
BENCHMARK(BM_OpenBase64TextBody)->Arg(12)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_OpenUnclosedBoundary(benchmark::State &state) {
    openMessage(state, unclosedBoundaryMessage(state.range(0) * kMiB));
}
BENCHMARK(BM_OpenUnclosedBoundary)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_OpenManyAttachments(benchmark::State &state) {
    const QByteArray raw = manyAttachmentsMessage(int(state.range(0)));
    openMessage(state, raw);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenManyAttachments)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Forwarding: the bytes of every file, looked up by part number in a fresh parse.
void BM_ForwardManyAttachments(benchmark::State &state) {
    const QByteArray raw = manyAttachmentsMessage(int(state.range(0)));
    const QList<qm::domain::MailAttachment> wanted = MimeTextReader::read(MimeParser::parse(raw)).attachments;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qm::services::attachmentsFromMessage(raw, wanted).size());
    }
    state.SetItemsProcessed(state.iterations() * wanted.size());
}
BENCHMARK(BM_ForwardManyAttachments)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
