// The conversation list of the mail window on the offscreen platform:
// - BM_PatchAndRepaint: one local edit (a conversation marked read or unread) on a loaded list of 2,000 or 10,000
//   summaries, through the conversations' rebuild, the list pane's model update and the repaint of the rows in
//   view (a 420 x 800 pane);
// - BM_PaintRow: the row painter alone, per row;
// - BM_ScrollToBottom: a 10,000-conversation list scrolled from top to bottom three rows per frame, each frame
//   painted; "slowFrames" counts frames over 16 ms, "worstMs" is the slowest one.

#include "app/inbox/inbox_cells.h"
#include "app/shell/ui_language.h"
#include "app/state/service_cells.h"
#include "core/theme/component_styles.h"
#include "core/theme/inbox_tokens.h"
#include "loaded_list.h"
#include "synthetic_mailbox.h"
#include "ui/inbox/message_list_pane.h"
#include "ui/inbox/thread_list_view.h"
#include "ui/inbox/thread_row_painter.h"
#include "ui/theme/app_theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace qm;
using domain::MailSummary;

QList<MailSummary> loadedSummaries(int count) {
    bench::MailboxShape shape;
    shape.seed = 11;
    shape.readStateAndCategories = true;
    return bench::syntheticMailbox(count, shape);
}

// Swaps the real message list for a LoadedList holding the prepared state and points the
// preference store at a file in a temporary directory. It then shows a 420 x 800 pane and
// processes pending events, so the first load and layout happen before any timing.
struct Fixture {
    explicit Fixture(int count) {
        app::MessageListState loaded;
        loaded.messages = loadedSummaries(count);
        loaded.cursors[QStringLiteral("ann@example.org|INBOX")] = 1000;
        // Keys in list order, cycled by BM_PatchAndRepaint to choose which summary to edit.
        for (const auto &summary : loaded.messages)
            keys.append(summary.key());
        graph::GraphOptions options;
        options.overrides.push_back(app::preferenceStoreProvider.overrideWithValue(
            std::make_shared<data::storage::PreferenceStore>(dir.filePath(QStringLiteral("preferences.json")))));
        options.overrides.push_back(
            app::messageListProvider.overrideWith([loaded] { return std::make_shared<bench::LoadedList>(loaded); }));
        graph = std::make_unique<graph::Graph>(std::move(options));
        // English is set before the pane is built.
        graph->controller(app::uiLanguageProvider).set(l10n::Language::en);
        pane = std::make_unique<ui::inbox::MessageListPane>(*graph, ui::inbox::MessageListPane::Options{});
        pane->resize(420, 800);
        pane->show();
        QCoreApplication::processEvents();
    }

    ui::inbox::ThreadListView &view() { return *pane->list(); }

    // Members are built in declaration order and destroyed in reverse, so dir exists before the
    // constructor body uses it. The pane is destroyed before the graph, and both before dir.
    QTemporaryDir dir;
    QStringList keys;
    std::unique_ptr<graph::Graph> graph;
    std::unique_ptr<ui::inbox::MessageListPane> pane;
};

void BM_PatchAndRepaint(benchmark::State &state) {
    Fixture fixture(int(state.range(0)));
    auto &list = fixture.graph->controller(app::messageListProvider);
    // An empty model means the loaded state never reached the view. Timing then would measure
    // nothing, so the benchmark is skipped with an error.
    if (fixture.view().threadModel()->rowCount() == 0) {
        state.SkipWithError("the list did not load");
        return;
    }
    // Flips the read state, so each edit changes the row.
    const auto toggle = [](const MailSummary &summary) { return summary.copyWith(!summary.isSeen); };
    qsizetype i = 0;
    for (auto _ : state) {
        // Cycles through the keys: with 2,000 keys, iteration 2,000 returns to key 0 and flips it
        // back. repaint() paints at once, so the paint falls inside the timed iteration.
        list.patch({fixture.keys[i++ % fixture.keys.size()]}, toggle);
        fixture.view().viewport()->repaint();
    }
    state.counters["rows"] = fixture.view().threadModel()->rowCount();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PatchAndRepaint)->Arg(2'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_PaintRow(benchmark::State &state) {
    const auto summaries = loadedSummaries(200);
    QList<domain::MailThread> threads;
    for (const auto &summary : summaries)
        threads.append(domain::MailThread({summary}));
    // An image one row high, painted over again on every iteration with the same painter.
    QImage image(420, ui::inbox::threadRowStyle(true).height(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    ui::inbox::RowPaintContext c;
    c.rect = image.rect();
    c.colors = ui::inbox::RowColors::of(ui::AppTheme::light().palette());
    c.font = QApplication::font();
    c.texts = &l10n::AppLocalizations::of(l10n::Language::en);
    c.now = QDateTime::currentDateTime();
    c.style = &ui::inbox::threadRowStyle(true);
    qsizetype i = 0;
    for (auto _ : state) {
        // Cycles through the 200 threads so that rows with different contents are painted.
        ui::inbox::paintThreadRow(painter, c, threads[i++ % threads.size()]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintRow)->Unit(benchmark::kMicrosecond);

void BM_ScrollToBottom(benchmark::State &state) {
    Fixture fixture(int(state.range(0)));
    auto &view = fixture.view();
    QScrollBar *bar = view.verticalScrollBar();
    // Three rows per frame, measured by the row style's height.
    const int step = 3 * core::theme::styles::threadRow.height();
    int frames = 0;
    int slow = 0;
    qint64 worst = 0;
    for (auto _ : state) {
        // Going back to the top and repainting there happens before any frame timer starts, so
        // each iteration times one full pass downward.
        bar->setValue(0);
        view.viewport()->repaint();
        QElapsedTimer frame;
        // Stops at the last step not past the maximum: with a step of 60 and a maximum of 1000,
        // the last frame is at 960.
        for (int y = 0; y <= bar->maximum(); y += step) {
            frame.start();
            bar->setValue(y);
            view.viewport()->repaint();
            const qint64 ns = frame.nsecsElapsed();
            ++frames;
            worst = std::max(worst, ns);
            // 16,000,000 ns is the 16 ms frame budget.
            if (ns > 16'000'000)
                ++slow;
        }
    }
    // kAvgIterations divides the totals by the number of iterations, so frames and slowFrames are
    // per pass. worstMs is the maximum over all passes.
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["slowFrames"] = benchmark::Counter(slow, benchmark::Counter::kAvgIterations);
    state.counters["worstMs"] = double(worst) / 1e6;
}
// Fixed at two iterations, since each one scrolls the entire list.
BENCHMARK(BM_ScrollToBottom)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char **argv) {
    // Offscreen is used only when no platform was already chosen, so a platform set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::AppTheme::light().apply(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
