// The conversations rebuilt after a local edit of the message list, as the list pane sees them: one
// MessageListController.patch (a row marked read or unread, as opening a message or a thread action does) on a
// list of 2,000, 10,000 or 100,000 loaded summaries, and the recomputation of threadsProvider that it triggers while
// something listens to it. The list comes from a graph override, so no server is involved. BM_PatchOnly is the
// same patch with nobody listening to the conversations: the difference is the rebuild. items_per_second counts
// patches.

#include "app/inbox/inbox_cells.h"
#include "app/state/service_cells.h"
#include "loaded_list.h"
#include "synthetic_mailbox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace qm;
using domain::MailSummary;

QList<MailSummary> loadedSummaries(int count) {
    qm::bench::MailboxShape shape;
    shape.seed = 11;
    shape.readStateAndCategories = true;
    return qm::bench::syntheticMailbox(count, shape);
}

struct Fixture {
    explicit Fixture(int count) {
        app::MessageListState loaded;
        loaded.messages = loadedSummaries(count);
        loaded.cursors[QStringLiteral("ann@example.org|INBOX")] = 1000;
        keys.reserve(loaded.messages.size());
        for (const auto &summary : loaded.messages) {
            keys.append(summary.key());
        }
        graph::GraphOptions options;
        options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(
            std::make_shared<data::storage::PreferenceStore>(dir.filePath(QStringLiteral("preferences.json")))));
        options.overrides.push_back(
            app::messageListProvider.overrideWith([loaded] { return std::make_shared<bench::LoadedList>(loaded); }));
        graph = std::make_unique<graph::Graph>(std::move(options));
    }

    QTemporaryDir dir;
    QStringList keys;
    std::unique_ptr<graph::Graph> graph;
};

app::MessageListController::Transform toggleSeen() {
    return [](const MailSummary &summary) { return summary.copyWith(!summary.isSeen); };
}

void patchLoop(benchmark::State &state, Fixture &fixture) {
    auto &list = fixture.graph->controller(app::messageListProvider);
    if (!fixture.graph->read(app::messageListProvider).hasData()) {
        state.SkipWithError("the list did not load");
        return;
    }
    const auto transform = toggleSeen();
    qsizetype i = 0;
    for (auto _ : state) {
        const QSet<QString> keys{fixture.keys[i++ % fixture.keys.size()]};
        list.patch(keys, transform);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ThreadsAfterPatch(benchmark::State &state) {
    Fixture fixture(int(state.range(0)));
    qsizetype threads = 0;
    qsizetype rebuilds = 0;
    auto watching = fixture.graph->listen(app::threadsProvider, [&](auto, const auto &next) {
        ++rebuilds;
        threads = next.valueOrNull() ? next.valueOrNull()->size() : 0;
    });
    patchLoop(state, fixture);
    state.counters["threads"] = double(threads);
    state.counters["rebuilds"] = benchmark::Counter(double(rebuilds), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ThreadsAfterPatch)->Arg(2'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_PatchOnly(benchmark::State &state) {
    Fixture fixture(int(state.range(0)));
    patchLoop(state, fixture);
}
BENCHMARK(BM_PatchOnly)->Arg(2'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
