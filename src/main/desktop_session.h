#pragma once

#include "core/graph/graph.h"
#include "ui/widgets/router.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class QWidget;

namespace qm::desktop {
class ComposeHandoff;
class DesktopIntegration;
class DesktopShell;
class SingleInstance;
}  // namespace qm::desktop

namespace qm::main {

// The desktop pieces of one run of the root view: the integration layer made with the first routed screen,
// quitting after the outbox is sent (also when the OS ends the session), later starts showing the window, and
// mailto links (clicked in a mail, or on the command line of this start or a later one) opening the composer.
class DesktopSession : public QObject {
    Q_OBJECT
public:
    DesktopSession(graph::Graph &graph, desktop::DesktopShell &shell, desktop::SingleInstance *instance = nullptr);
    ~DesktopSession() override;

    // The router's screen wrapper.
    ui::Router::Wrapper wrapper();
    desktop::DesktopIntegration *integration() const { return m_integration.get(); }
    desktop::ComposeHandoff *composeHandoff() const { return m_handoff.get(); }

    // The root window, brought forward by hand when the shell has none (no tray).
    void setWindow(QWidget *window) { m_window = window; }
    // The arguments of this start: mailto links among them open the composer.
    void takeArguments(const QStringList &arguments);

private:
    void bringForward();

    graph::Graph &m_graph;
    desktop::DesktopShell &m_shell;
    std::unique_ptr<desktop::DesktopIntegration> m_integration;
    std::unique_ptr<desktop::ComposeHandoff> m_handoff;
    QPointer<QWidget> m_window;
};

}  // namespace qm::main
