/*
 * Connects one root view to the desktop shell, to later starts of the program and to mailto
 * handoff. The constructor registers the outbox flush with the shell for quitting, starts the same
 * flush when the OS asks the session to commit its data, and passes each later start's arguments
 * to the compose handoff. The router's wrapper creates the integration layer the first time it
 * wraps a screen.
 */
#include "main/desktop_session.h"

#include "core/async/spawn.h"
#include "desktop/instance/single_instance.h"
#include "desktop/integration/compose_handoff.h"
#include "desktop/integration/desktop_integration.h"
#include "desktop/shell/desktop_shell.h"
#include "desktop/shell/quit_flush.h"
#include "main/app_main.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QWidget>

namespace qm::main {

DesktopSession::DesktopSession(graph::Graph &graph, desktop::DesktopShell &shell, desktop::SingleInstance *instance)
    : m_graph(graph), m_shell(shell) {
    graph::Graph *g = &m_graph;
    // The lambda captures the graph, not the session. The destructor clears it so the shell keeps
    // no flush callback after the session is gone.
    m_shell.setBeforeQuit([g] { return desktop::flushOutboxBeforeQuit(*g); });
    // The session is ending: the OS will not wait for a loop, so sends start now rather than at quit.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [g](QSessionManager &) {
        core::spawn(desktop::flushOutboxBeforeQuit(*g), QStringLiteral("DesktopShell"),
                    QStringLiteral("Sending before the session ends"));
    });
    // The handoff calls back into this session. It is owned through m_handoff, so the callback
    // cannot outlive the session.
    m_handoff = std::make_unique<desktop::ComposeHandoff>(m_graph, [this] { bringForward(); });
    if (instance) {
        connect(instance, &desktop::SingleInstance::activated, this, [this](const QStringList &arguments) {
            // A later start brings the window forward unless startsMinimized finds a minimized
            // start in its arguments. Either way, its mailto links still reach the handoff.
            if (!startsMinimized(arguments))
                bringForward();
            m_handoff->takeArguments(arguments);
        });
    }
}

DesktopSession::~DesktopSession() {
    m_shell.setBeforeQuit({});
}

void DesktopSession::takeArguments(const QStringList &arguments) {
    m_handoff->takeArguments(arguments);
}

// A ready shell shows its own window. Otherwise the root window set by setWindow is raised, if it
// still exists (QPointer becomes null once the window is deleted). With neither, nothing happens.
void DesktopSession::bringForward() {
    if (m_shell.initialized()) {
        m_shell.showWindow();
        return;
    }
    if (m_window)
        desktop::raiseWindow(m_window);
}

ui::Router::Wrapper DesktopSession::wrapper() {
    return [this](QWidget *screen) -> QWidget * {
        // Built lazily on the first routed screen and reused for every later one.
        if (!m_integration)
            m_integration = std::make_unique<desktop::DesktopIntegration>(m_graph, m_shell);
        return m_integration->wrap(screen);
    };
}

}  // namespace qm::main
