// IMAP response parser throughput: a summary FETCH stream of 1,000 messages (ENVELOPE, BODYSTRUCTURE and a
// header-fields literal, shaped like Dovecot's answers) and one 20 MB message literal, fed in socket-sized
// chunks. Prints MB/s (bytes_per_second) and messages/s (items_per_second).

#include "data/imap/response_parser.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

using qm::data::imap::ResponseParser;

// Builds one untagged FETCH for sequence number n, with UID 1000+n and RFC822.SIZE 2000+7n; n=3
// gives UID 1003 and size 2021. The literal's {count} is taken from headers.size(), so the
// announced length always matches the bytes that follow it.
QByteArray fetchResponse(int n) {
    const QByteArray num = QByteArray::number(n);
    // The blank line at the end belongs to the literal and is counted in its size.
    const QByteArray headers =
        "List-Unsubscribe: <mailto:unsubscribe-" + num + "@lists.example.org>\r\nPrecedence: bulk\r\n\r\n";
    return "* " + num + " FETCH (UID " + QByteArray::number(1000 + n) + " RFC822.SIZE " +
           QByteArray::number(2000 + n * 7) +
           " FLAGS (\\Seen $Forwarded) INTERNALDATE \"16-Dec-2026 09:14:03 +0000\" ENVELOPE (\"Wed, 16 Dec "
           "2026 10:14:01 +0100\" \"=?UTF-8?B?2YXYsdit2KjYpyDYqNmD2YU=?= weekly report " +
           num +
           "\" ((\"Layla Haddad\" NIL \"layla\" \"example.org\")) ((\"Layla Haddad\" NIL \"layla\" \"example.org\")) "
           "((\"Layla Haddad\" NIL \"layla\" \"example.org\")) ((NIL NIL \"team\" \"example.com\")(\"Omar Nasser\" "
           "NIL \"omar\" \"example.com\")) ((\"Sam\" NIL \"sam\" \"example.net\")) NIL \"<prev-" +
           num + "@example.org>\" \"<msg-" + num +
           "@example.org>\") BODYSTRUCTURE (((\"text\" \"plain\" (\"charset\" "
           "\"utf-8\") NIL NIL \"quoted-printable\" 512 18 NIL NIL NIL NIL)(\"text\" \"html\" (\"charset\" "
           "\"utf-8\") NIL NIL \"base64\" 1340 18 NIL NIL NIL NIL) \"alternative\" (\"boundary\" \"b1_" +
           num +
           "\") NIL NIL NIL)(\"application\" \"pdf\" (\"name\" \"report.pdf\") NIL NIL \"base64\" 10240 NIL "
           "(\"attachment\" (\"filename\" \"report.pdf\")) NIL NIL) \"mixed\" (\"boundary\" \"b2_" +
           num + "\") NIL NIL NIL) BODY[HEADER.FIELDS (LIST-UNSUBSCRIBE PRECEDENCE)] {" +
           QByteArray::number(headers.size()) + "}\r\n" + headers + ")\r\n";
}

// Numbers messages from 1 and ends with one tagged OK, so the stream holds messages+1 responses.
QByteArray fetchStream(int messages) {
    QByteArray stream;
    for (int n = 1; n <= messages; ++n) {
        stream += fetchResponse(n);
    }
    return stream + "A7 OK Fetch completed (0.012 + 0.000 + 0.011 secs).\r\n";
}

// Feeds `stream` in chunks of `chunk` bytes and takes every response out; returns how many there were.
int parseStream(const QByteArray &stream, qsizetype chunk) {
    // A fresh parser on each call, so no buffered state carries from one iteration to the next.
    ResponseParser parser;
    int responses = 0;
    // The last slice is cut to what is left: a 100-byte stream with 64-byte chunks is fed as 64
    // bytes, then 36.
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        parser.feed(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at)));
        // Drained after every feed because one chunk can complete no response or several. A
        // response split across chunks comes out only after the feed that completes it.
        while (auto response = parser.next()) {
            benchmark::DoNotOptimize(*response);
            ++responses;
        }
    }
    return responses;
}

void BM_FetchStream1000(benchmark::State &state) {
    const QByteArray stream = fetchStream(1000);
    // Arg 0 feeds the whole stream in a single call.
    const qsizetype chunk = state.range(0) > 0 ? state.range(0) : stream.size();
    for (auto _ : state) {
        // 1001 is the 1000 FETCH responses plus the tagged OK. Any other count stops the benchmark
        // with an error instead of reporting a figure.
        if (parseStream(stream, chunk) != 1001) {
            state.SkipWithError("wrong number of responses");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    // Items count only the 1000 messages, not the closing OK line.
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["stream_bytes"] = double(stream.size());
}
BENCHMARK(BM_FetchStream1000)->Arg(16 * 1024)->Arg(64 * 1024)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Literal20MB(benchmark::State &state) {
    // 20 << 20 is 20,971,520 bytes.
    constexpr qsizetype kSize = qsizetype(20) << 20;
    // The {size} prefix announces the whole body as one literal. At 64 KiB per feed it spans about
    // 320 feeds and must still give exactly one response.
    QByteArray stream = "* 1 FETCH (UID 42 BODY[] {" + QByteArray::number(kSize) + "}\r\n";
    stream += QByteArray(kSize, 'm');
    stream += ")\r\n";
    for (auto _ : state) {
        if (parseStream(stream, 64 * 1024) != 1) {
            state.SkipWithError("wrong number of responses");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_Literal20MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
