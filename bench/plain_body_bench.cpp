// A long plain-text body in the reading pane's view, on the offscreen platform, 1 and 5 MB of log lines with a
// link on each:
// - BM_PlainBodyFirstPart: building and showing the view, which is what the UI thread does before the window
//   answers again; "chars" is how much of the text is then shown;
// - BM_PlainBodyWhole: from building it to the last chunk being in, with "longestTurnMs", the longest the event
//   loop was held by one chunk, and "turns" the chunks;
// - BM_PlainBodyAtOnce: the same text laid out in one go in a plain QTextEdit, as the view did before.

#include "ui/reading/plain_body_view.h"
#include "ui/theme/app_theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace {

using namespace qm;

QString logText(qsizetype bytes) {
    QString text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("Line %1 https://example.org/p/%1 of the log, with a few more words\n").arg(i);
    }
    return text;
}

void BM_PlainBodyFirstPart(benchmark::State &state) {
    const QString text = logText(state.range(0) * 1024 * 1024);
    qsizetype shown = 0;
    for (auto _ : state) {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto *view = new ui::reading::PlainBodyView(text, Qt::LeftToRight);
        area.setWidget(view);
        area.resize(700, 600);
        area.show();
        shown = view->toPlainText().size();
        benchmark::DoNotOptimize(view->height());
    }
    state.counters["chars"] = double(shown);
}
BENCHMARK(BM_PlainBodyFirstPart)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainBodyWhole(benchmark::State &state) {
    const QString text = logText(state.range(0) * 1024 * 1024);
    qint64 longest = 0;
    int turns = 0;
    for (auto _ : state) {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto *view = new ui::reading::PlainBodyView(text, Qt::LeftToRight);
        area.setWidget(view);
        area.resize(700, 600);
        area.show();
        QEventLoop loop;
        QObject::connect(view, &ui::reading::PlainBodyView::completed, &loop, &QEventLoop::quit);
        // A zero timer measures each turn: the time between two of its firings is one chunk's work.
        QElapsedTimer turn;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, turn.nsecsElapsed());
            turn.restart();
            ++turns;
        });
        turn.start();
        tick.start();
        loop.exec();
        tick.stop();
    }
    state.counters["longestTurnMs"] = double(longest) / 1e6;
    state.counters["turns"] = benchmark::Counter(turns, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainBodyWhole)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PlainBodyAtOnce(benchmark::State &state) {
    const QString text = logText(state.range(0) * 1024 * 1024);
    for (auto _ : state) {
        QTextEdit view;
        view.setReadOnly(true);
        view.resize(700, 600);
        view.setPlainText(text);
        view.show();
        benchmark::DoNotOptimize(view.document()->size().height());
    }
}
BENCHMARK(BM_PlainBodyAtOnce)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::AppTheme::light().apply(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
