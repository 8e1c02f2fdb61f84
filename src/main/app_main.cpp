#include "main/app_main.h"

#include "core/config/build_config.h"
#include "core/errors/retry_policy.h"
#include "desktop/instance/single_instance.h"
#include "desktop/shell/desktop_shell.h"
#include "l10n/date_formatting.h"
#include "main/desktop_session.h"
#include "main/quillmar_mail_app.h"

#include <QApplication>
#include <QStyleFactory>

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

int appMain(int argc, char **argv) {
    // Answered before any window system is touched: packaging checks run it headless.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("Quillmar Mail %.*s\n", int(config::productVersion.size()), config::productVersion.data());
            return 0;
        }
    }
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
    desktop::DesktopShell shell;

    EntrySteps steps;
    steps.initializeDateFormatting = [] { l10n::initializeDateFormatting(); };
    steps.initializeDesktopShell = [&shell](bool startMinimized) {
        shell.init(startMinimized);
        return shell.initialized();
    };
    steps.runRootView = [&shell, &instance](graph::GraphOptions options, bool shellReady, bool startMinimized) {
        graph::Graph graph(std::move(options));
        DesktopSession desktop(graph, shell, &instance);
        QuillmarMailApp::Options rootOptions;
        rootOptions.shellReady = shellReady;
        rootOptions.integration = desktop.wrapper();
        QuillmarMailApp root(graph, std::move(rootOptions));
        if (shellReady) {
            shell.attachWindow(&root);
        } else {
            root.resize(1280, 720);
            if (!startMinimized) {
                root.show();
            }
        }
        return QApplication::exec();
    };
    return runEntry(arguments, steps);
}

}  // namespace qm::main
