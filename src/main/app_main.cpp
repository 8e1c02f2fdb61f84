#include "main/app_main.h"

#include "core/errors/retry_policy.h"
#include "l10n/date_formatting.h"
#include "main/placeholder_window.h"

#include <QApplication>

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

int appMain(int argc, char **argv) {
    // The toolkit's binding comes first: nothing else may touch the platform before it.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillmar"));
    QApplication::setApplicationName(QStringLiteral("Quillmar Mail"));

    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromUtf8(argv[i]));
    }

    EntrySteps steps;
    steps.initializeDateFormatting = [] { l10n::initializeDateFormatting(); };
    // The desktop shell (window, tray, menu) plugs in here; until it exists nothing is initialised.
    steps.initializeDesktopShell = [](bool) { return false; };
    steps.runRootView = [](graph::GraphOptions options, bool, bool startMinimized) {
        graph::Graph graph(std::move(options));
        PlaceholderWindow window(graph);
        if (!startMinimized) {
            window.show();
        }
        return QApplication::exec();
    };
    return runEntry(arguments, steps);
}

}  // namespace qm::main
