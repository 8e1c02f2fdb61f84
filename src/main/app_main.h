#pragma once

#include "core/graph/graph.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace qm::main {

// The application module's entry: the host hands over the process arguments as UTF-8 texts.
int appMain(int argc, char **argv);

// Whether the arguments ask to start hidden in the tray: the exact text "--minimized" anywhere.
bool startsMinimized(const QStringList &arguments);

// The start-up sequence, one step after the other. appMain fills it with the real steps; tests record them.
struct EntrySteps {
    std::function<void()> initializeDateFormatting;
    // Yields whether the desktop shell finished initialising.
    std::function<bool(bool startMinimized)> initializeDesktopShell;
    // Creates the state graph with these options and runs the root view in it until the application ends.
    std::function<int(graph::GraphOptions options, bool shellReady, bool startMinimized)> runRootView;
};

int runEntry(const QStringList &arguments, const EntrySteps &steps);

// Ends the application while its event loop still runs: disposes the graph, waits up to `grace` for the cleanup
// that disposal started (the session pool's LOGOUTs), then quits the loop.
QCoro::Task<> quitApplication(graph::Graph &graph, std::chrono::milliseconds grace = std::chrono::seconds{5});

}  // namespace qm::main
