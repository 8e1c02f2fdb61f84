#pragma once

#include "core/graph/graph.h"
#include "desktop/integration/update_banner.h"
#include "desktop/shell/desktop_shell.h"
#include "domain/models/update_state.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace qm::desktop {

// Joins the background services to the window: the new-mail count in the tray tooltip (cleared when the
// window gains focus), notifications with their texts and clicks, the tray's "New email", the update banner
// above every routed screen and the blocking "Update required" dialog. The root view makes one and hands
// wrap() to its router as the screen wrapper.
class DesktopIntegration : public QObject {
    Q_OBJECT
public:
    DesktopIntegration(graph::Graph &graph, DesktopShell &shell, QObject *parent = nullptr);
    ~DesktopIntegration() override;

    // A column of the update banner and the screen.
    QWidget *wrap(QWidget *screen);

    // Downloads and starts the offered installer; quits the application when it has started.
    void install();
    // A notification was clicked: the window comes forward and the mail it names opens.
    void openFromNotification(const QString &payload);

    bool notificationsInitialized() const { return m_notificationsInitialized; }
    UpdateRequiredDialog *requiredDialog() const { return m_dialog; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onLanguage();
    void onUpdate(const std::optional<domain::UpdateState> &previous, const domain::UpdateState &next);

    graph::Graph &m_graph;
    DesktopShell &m_shell;
    bool m_notificationsInitialized = false;
    graph::Subscription m_language;
    graph::Subscription m_count;
    graph::Subscription m_update;
    QPointer<UpdateRequiredDialog> m_dialog;
};

}  // namespace qm::desktop
