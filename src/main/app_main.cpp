#include "main/app_main.h"

#include "core/async/spawn.h"
#include "core/errors/retry_policy.h"
#include "l10n/date_formatting.h"
#include "main/quillmar_mail_app.h"
#include "ui/reading/mail_web_engine.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

namespace qm::main {

bool startsMinimized(const QStringList &arguments) {
    return arguments.contains(QStringLiteral("--minimized"), Qt::CaseSensitive);
}

int runEntry(const QStringList &arguments, const EntrySteps &steps) {
    steps.initializeDateFormatting();
    const bool minimized = startsMinimized(arguments);
    const bool shellReady = steps.initializeDesktopShell(minimized);
    graph::GraphOptions options;
    options.retry = &core::RetryPolicy::networkOnly;
    return steps.runRootView(std::move(options), shellReady, minimized);
}

QCoro::Task<> quitApplication(graph::Graph &graph, std::chrono::milliseconds grace) {
    // Whichever comes first: the cleanup done, or the grace over (a stalled server must not hold the exit).
    QTimer::singleShot(grace, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    co_await graph.shutdown();
    QCoreApplication::quit();
}

int appMain(int argc, char **argv) {
    // The web engine's schemes and switches must be known before the application object exists.
    ui::reading::prepareMailWebEngine();
    // The toolkit's binding comes first: nothing else may touch the platform before it.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillmar"));
    QApplication::setApplicationName(QStringLiteral("Quillmar Mail"));
    // One style on every platform, so the palette and the style sheet look the same everywhere.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromUtf8(argv[i]));
    }

    EntrySteps steps;
    steps.initializeDateFormatting = [] { l10n::initializeDateFormatting(); };
    // The desktop shell (window, tray, menu) plugs in here; until it exists nothing is initialised.
    steps.initializeDesktopShell = [](bool) { return false; };
    steps.runRootView = [](graph::GraphOptions options, bool shellReady, bool startMinimized) {
        graph::Graph graph(std::move(options));
        QuillmarMailApp::Options rootOptions;
        rootOptions.shellReady = shellReady;
        // The desktop integration layer wraps the screens here once it exists.
        QuillmarMailApp root(graph, std::move(rootOptions));
        root.resize(1280, 720);
        if (!startMinimized) {
            root.show();
        }
        // The loop must outlive the graph's disposal, or the sessions are never logged out.
        QApplication::setQuitOnLastWindowClosed(false);
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &root, [&graph] {
            core::spawn(quitApplication(graph), QStringLiteral("App"), QStringLiteral("Quit"));
        });
        return QApplication::exec();
    };
    return runEntry(arguments, steps);
}

}  // namespace qm::main
