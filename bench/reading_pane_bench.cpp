// The reading pane on the local mail stack: time from selecting a conversation (what a click does) to the
// first rendered HTML body, for a 50 KB and a 5 MB newsletter (download, parsing and rendering included), and
// the memory of the web engine's processes with one and with ten messages open.
// Run under scripts/with-test-session; as root also with QTWEBENGINE_DISABLE_SANDBOX=1.

#include "app/inbox/inbox_cells.h"
#include "app/shell/ui_language.h"
#include "support/await.h"
#include "support/mail_stack.h"
#include "support/mail_stack_graph.h"
#include "ui/reading/conversation_entry.h"
#include "ui/reading/html_body_view.h"
#include "ui/reading/mail_web_engine.h"
#include "ui/reading/message_view.h"
#include "ui/reading/reading_pane.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace qm;

namespace {

QByteArray newsletter(const QString &subject, qsizetype size, int n, const QString &to) {
    QByteArray html = "<html><head><style>td{padding:8px}</style></head><body><table>";
    int row = 0;
    // The size check comes before each append, so the body overshoots size by up to one row plus
    // the closing tags; size is a lower bound.
    while (html.size() < size) {
        html += "<tr><td><b>Offer " + QByteArray::number(++row) +
                "</b></td><td>A long line of newsletter text that wraps across the column.</td></tr>\n";
    }
    html += "</table></body></html>";
    return "From: Shop <news@shop.example>\r\nTo: " + to.toUtf8() + "\r\nSubject: " + subject.toUtf8() +
           "\r\nDate: Tue, 03 Mar 2026 10:0" + QByteArray::number(n % 10) + ":00 +0000\r\nMessage-ID: <" +
           subject.toUtf8().replace(' ', '-') + "-" + QByteArray::number(n) + "@shop.example>\r\n" +
           (n > 0 ? "In-Reply-To: <" + subject.toUtf8().replace(' ', '-') + "-" + QByteArray::number(n - 1) +
                        "@shop.example>\r\n"
                  : QByteArray()) +
           "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           html.toBase64(QByteArray::Base64Encoding) + "\r\n";
}

// Resident memory of this process's descendants (the engine's zygote and renderers), and how many renderers.
std::pair<double, int> engineMemory() {
    // Maps every numeric /proc entry to its parent pid, so the whole process tree is known before
    // any descent test runs.
    QHash<int, int> parentOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            // The command name in stat sits in parentheses and may hold spaces or ')', so the
            // fields are split only after the last ')'. After skipping ") ", field 0 is the state
            // and field 1 the parent pid.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            parentOf.insert(pid, fields.value(1).toInt());
        }
    }
    // Walks up the parent chain and stops at pid 1 or 0. A pid missing from the map yields 0, so a
    // process that vanished mid-scan ends the walk. The walk starts at the parent, so this process
    // itself is never counted.
    const auto descends = [&](int pid) {
        for (int p = parentOf.value(pid); p > 1; p = parentOf.value(p)) {
            if (p == getpid()) {
                return true;
            }
        }
        return false;
    };
    double kb = 0;
    int renderers = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        if (!descends(it.key())) {
            continue;
        }
        QFile status(QStringLiteral("/proc/%1/status").arg(it.key()));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:")) {
                    // A line such as "VmRSS:   12345 kB" yields its first word after the label,
                    // the kB count, which is summed over all descendants.
                    kb += line.mid(6).trimmed().split(' ').value(0).toDouble();
                }
            }
        }
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(it.key()));
        // cmdline holds NUL-separated arguments; contains searches the raw bytes, so an argument
        // "--type=renderer" matches wherever it stands.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer")) {
            ++renderers;
        }
    }
    // Converts the kB total to MB; for example, 262144 kB gives 256.0.
    return {kb / 1024.0, renderers};
}

// State shared by every benchmark: the seeded mailbox, a signed-in test account and a graph whose
// threads provider has loaded.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<data::storage::CredentialStore> credentials =
        std::make_shared<data::storage::CredentialStore>(QStringLiteral("Quillmar Mail bench"));
    std::unique_ptr<graph::Graph> graph;
    graph::Subscription keep;

    // Seeds twelve messages: Small and Large alone, plus ten Ten messages chained by In-Reply-To.
    // The wait below expects exactly three conversations from them.
    Fixture() {
        auto &stack = test::MailStack::shared();
        const QString carol = stack.user(QStringLiteral("carol")).email;
        stack.seed(QStringLiteral("carol"), QStringLiteral("INBOX"),
                   newsletter(QStringLiteral("Small"), 50 * 1024, 0, carol));
        stack.seed(QStringLiteral("carol"), QStringLiteral("INBOX"),
                   newsletter(QStringLiteral("Large"), 5 * 1024 * 1024, 0, carol));
        for (int n = 0; n < 10; ++n) {
            stack.seed(QStringLiteral("carol"), QStringLiteral("INBOX"),
                       newsletter(QStringLiteral("Ten"), 50 * 1024, n, carol));
        }
        graph = std::make_unique<graph::Graph>(test::mailStackGraphOptions(
            std::make_shared<data::storage::PreferenceStore>(dir.filePath(QStringLiteral("p.json"))), credentials));
        graph->controller(app::uiLanguageProvider).set(l10n::Language::en);
        const auto account = test::fixtureAccount(QStringLiteral("carol"));
        // The password save is awaited, so it has finished before the account is signed in.
        test::await(credentials->savePassword(account.email, stack.password(QStringLiteral("carol"))));
        graph->controller(app::accountsProvider).signedIn(account);
        // The listener does nothing; holding its subscription in keep keeps a listener attached to
        // threadsProvider for as long as the fixture lives.
        keep = graph->listen(app::threadsProvider, [](auto, auto) {});
        test::waitUntil(
            [this] {
                const auto threads = graph->read(app::threadsProvider);
                return threads.hasData() && threads.requireValue().size() == 3;
            },
            std::chrono::seconds{60});
    }

    // Searches linearly by the subject of each thread's latest message and returns nullopt when
    // none matches. requireValue relies on the provider holding data, which the constructor waited
    // for.
    std::optional<domain::MailThread> thread(const QString &subject) {
        const auto threads = graph->read(app::threadsProvider);
        for (const auto &t : threads.requireValue()) {
            if (t.latest().subject == subject) {
                return t;
            }
        }
        return std::nullopt;
    }
};

Fixture &fixture() {
    // A function-local static is built on first use by whichever benchmark runs first, so seeding
    // and sign-in happen once and stay outside every timed loop.
    static Fixture f;
    return f;
}

// Counts the entries whose message view has an HTML body reported as rendered; an entry lacking a
// view or a body adds zero.
int renderedBodies(ui::ReadingPane &pane) {
    int n = 0;
    for (auto *entry : pane.entries()) {
        auto *view = entry->messageView();
        n += (view && view->htmlBody() && view->htmlBody()->isRendered()) ? 1 : 0;
    }
    return n;
}

// Each iteration clears the selection, builds and shows a fresh 1000×800 pane, then times
// selecting the thread until at least bodies HTML bodies are rendered, with a 120 s limit.
// Building the pane is outside the clock. Memory is read after the clock stops, and the counters
// keep the last iteration's values.
void openAndMeasure(benchmark::State &state, const QString &subject, int bodies) {
    auto &f = fixture();
    const auto thread = f.thread(subject);
    if (!thread) {
        state.SkipWithError("thread not found");
        return;
    }
    for (auto _ : state) {
        auto &selection = f.graph->controller(app::selectedThreadKeyProvider);
        // Clearing first makes every iteration's select start from no selection, even though the
        // same thread is chosen each time.
        selection.select(std::nullopt);
        // The pane lives only for this iteration, so every pass starts with no open entries.
        ui::ReadingPane pane(*f.graph, nullptr);
        pane.resize(1000, 800);
        pane.show();
        QElapsedTimer clock;
        clock.start();
        selection.select(*thread);
        test::waitUntil([&] { return renderedBodies(pane) >= bodies; }, std::chrono::seconds{120});
        // With UseManualTime, this interval, not the whole loop body, is the reported iteration
        // time.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const auto [mb, renderers] = engineMemory();
        state.counters["engine_rss_MB"] = mb;
        state.counters["renderers"] = renderers;
    }
}

void BM_OpenSmallNewsletter(benchmark::State &state) {
    openAndMeasure(state, QStringLiteral("Small"), 1);
}
void BM_OpenLargeNewsletter(benchmark::State &state) {
    openAndMeasure(state, QStringLiteral("Large"), 1);
}
// Ten messages of one conversation: only the newest opens once they are read, so all of them are unread here
// the first time only; the figure that matters is the memory with all ten open (first iteration).
void BM_OpenTenMessages(benchmark::State &state) {
    openAndMeasure(state, QStringLiteral("Ten"), 10);
}

// Iteration counts are fixed rather than left to the library, since each pass may wait up to 120
// s; the ten-message case runs once.
BENCHMARK(BM_OpenSmallNewsletter)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLargeNewsletter)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTenMessages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // Uses the offscreen platform unless the caller chose one, so the benchmark needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::reading::prepareMailWebEngine();
    // QApplication removes the Qt options from argc/argv before benchmark::Initialize parses what
    // remains.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
