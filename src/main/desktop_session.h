#pragma once

#include "core/graph/graph.h"
#include "ui/widgets/router.h"

#include <QObject>

#include <memory>

class QWidget;

namespace qm::desktop {
class DesktopIntegration;
class DesktopShell;
class SingleInstance;
}  // namespace qm::desktop

namespace qm::main {

// The desktop pieces of one run of the root view: the integration layer made with the first routed screen,
// quitting after the outbox is sent (also when the OS ends the session), and later starts showing the window.
class DesktopSession : public QObject {
    Q_OBJECT
public:
    DesktopSession(graph::Graph &graph, desktop::DesktopShell &shell, desktop::SingleInstance *instance = nullptr);
    ~DesktopSession() override;

    // The router's screen wrapper.
    ui::Router::Wrapper wrapper();
    desktop::DesktopIntegration *integration() const { return m_integration.get(); }

private:
    graph::Graph &m_graph;
    desktop::DesktopShell &m_shell;
    std::unique_ptr<desktop::DesktopIntegration> m_integration;
};

}  // namespace qm::main
