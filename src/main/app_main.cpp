#include "main/app_main.h"

#include "app/shell/default_mail_program.h"
#include "app/state/login_cells.h"
#include "app/state/service_cells.h"

#include "core/async/spawn.h"
#include "core/config/build_config.h"
#include "core/errors/retry_policy.h"
#include "desktop/instance/single_instance.h"
#include "desktop/mail_program/system_mail_program.h"
#include "desktop/shell/desktop_shell.h"
#include "l10n/date_formatting.h"
#include "l10n/language.h"
#include "main/desktop_session.h"
#include "main/quillmar_mail_app.h"
#include "ui/reading/mail_web_engine.h"

#include <QApplication>
#include <QDesktopServices>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <string_view>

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

namespace {

// The window's place, as Qt describes it, in the preferences.
desktop::DesktopShell::PlaceStore windowPlaceStore(graph::Graph &graph) {
    static const QString key = QStringLiteral("window.place");
    const auto store = graph.read(app::preferenceStoreProvider);
    return {[store] { return QByteArray::fromBase64(store->getString(key).value_or(QString()).toLatin1()); },
            [store](const QByteArray &place) { store->setString(key, QString::fromLatin1(place.toBase64())); }};
}

}  // namespace

int appMain(int argc, char **argv) {
    // Answered before any window system is touched: packaging checks run it headless.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("Quillmar Mail %.*s\n", int(config::productVersion.size()), config::productVersion.data());
            return 0;
        }
    }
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

    // A second start hands its arguments to the running client and ends.
    desktop::SingleInstance instance;
    if (!instance.claim(arguments))
        return 0;
    // The shell's Quit ends with the graph's disposal while the loop still runs, so sessions log out.
    graph::Graph *running = nullptr;
    desktop::DesktopShell::Options shellOptions;
    shellOptions.exit = [&running](int code) {
        if (running)
            core::spawn(quitApplication(*running), QStringLiteral("App"), QStringLiteral("Quit"));
        else
            QCoreApplication::exit(code);
    };
    // The tray is made before the root view settles the UI language; it starts in the one the system asks for.
    shellOptions.language = l10n::systemLanguage();
    desktop::DesktopShell shell(std::move(shellOptions));

    EntrySteps steps;
    steps.initializeDateFormatting = [] { l10n::initializeDateFormatting(); };
    steps.initializeDesktopShell = [&shell](bool startMinimized) {
        shell.init(startMinimized);
        return shell.initialized();
    };
    steps.runRootView = [&shell, &instance, &running, &arguments](graph::GraphOptions options, bool shellReady,
                                                                  bool startMinimized) {
        // Sign-in with OAuth happens in the user's own browser.
        options.overrides.push_back(
            app::browserOpenerProvider.overrideWithValue([](const QUrl &url) { QDesktopServices::openUrl(url); }));
        options.overrides.push_back(
            app::defaultMailProgramProvider.overrideWithValue(desktop::makeDefaultMailProgram()));
        graph::Graph graph(std::move(options));
        running = &graph;
        DesktopSession desktop(graph, shell, &instance);
        QuillmarMailApp::Options rootOptions;
        rootOptions.shellReady = shellReady;
        rootOptions.integration = desktop.wrapper();
        QuillmarMailApp root(graph, std::move(rootOptions));
        if (shellReady) {
            shell.setPlaceStore(windowPlaceStore(graph));
            shell.attachWindow(&root);
        } else {
            root.resize(1280, 720);
            if (!startMinimized) {
                root.show();
            }
        }
        desktop.setWindow(&root);
        // A mailto link on this start's command line: the composer opens, after the sign-in if there is none.
        desktop.takeArguments(arguments);
        // The loop must outlive the graph's disposal, or the sessions are never logged out. With the tray the
        // window only hides, and the shell's Quit ends the graph instead.
        QApplication::setQuitOnLastWindowClosed(false);
        if (!shellReady) {
            QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &root, [&graph] {
                core::spawn(quitApplication(graph), QStringLiteral("App"), QStringLiteral("Quit"));
            });
        }
        const int code = QApplication::exec();
        running = nullptr;
        return code;
    };
    return runEntry(arguments, steps);
}

}  // namespace qm::main
