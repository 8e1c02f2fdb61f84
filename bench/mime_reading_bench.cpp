// Reading large and hostile messages: what opening a message costs (the service's open path: parse, both
// bodies, every file with its size, the inline parts) and what forwarding its files costs, each at three sizes
// so that the growth shows. Linear code doubles its time with the size. bench/compare-with-gmime puts the
// same messages beside GMime.

#include "hostile_messages.h"
#include "services/mailbox/detail_reader.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qm::bench;

// Opening: everything the reading pane gets.
void openMessage(benchmark::State &state, const QByteArray &raw) {
    for (auto _ : state) {
        const qm::domain::MailDetail detail = qm::services::detailFromMessage(raw, {});
        benchmark::DoNotOptimize(detail.plainText.value_or(QString()).size() + detail.attachmentSizes.size());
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

void BM_OpenBase64Attachment(benchmark::State &state) {
    openMessage(state, base64AttachmentMessage(state.range(0) * kMiB));
}
BENCHMARK(BM_OpenBase64Attachment)->Arg(12)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_OpenUnclosedBoundary(benchmark::State &state) {
    openMessage(state, unclosedBoundaryMessage(state.range(0) * kMiB));
}
BENCHMARK(BM_OpenUnclosedBoundary)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_OpenColonlessHeader(benchmark::State &state) {
    openMessage(state, colonlessHeaderMessage(state.range(0) * kMiB));
}
BENCHMARK(BM_OpenColonlessHeader)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_OpenManyAttachments(benchmark::State &state) {
    const QByteArray raw = manyAttachmentsMessage(int(state.range(0)));
    openMessage(state, raw);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenManyAttachments)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Forwarding: the bytes of every file, looked up by part number in a fresh parse.
void BM_ForwardManyAttachments(benchmark::State &state) {
    const QByteArray raw = manyAttachmentsMessage(int(state.range(0)));
    const QList<qm::domain::MailAttachment> wanted = qm::services::detailFromMessage(raw, {}).attachments;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qm::services::attachmentsFromMessage(raw, wanted).size());
    }
    state.SetItemsProcessed(state.iterations() * wanted.size());
}
BENCHMARK(BM_ForwardManyAttachments)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
