/*
 * Wires the graph's providers to the shell and the window. Language changes update the texts and
 * start notifications once. The new-mail count goes to the shell and clears when the main window
 * activates. Entering a required update opens the blocking dialog. Clicks on the banner, the
 * dialog and notifications come back to install() and openFromNotification(), which hand the work
 * to graph controllers through core::spawn.
 */
#include "desktop/integration/desktop_integration.h"

#include "app/compose/composer_launcher.h"
#include "app/notify/new_mail_monitor.h"
#include "app/opener/mail_opener.h"
#include "app/shell/ui_language.h"
#include "app/update/update_cells.h"
#include "core/async/spawn.h"
#include "desktop/integration/update_banner.h"
#include "domain/models/mail_open_request.h"
#include "ui/widgets/router.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace qm::desktop {

namespace {

const QString area = QStringLiteral("DesktopIntegration");

}  // namespace

DesktopIntegration::DesktopIntegration(graph::Graph &graph, DesktopShell &shell, QObject *parent)
    : QObject(parent), m_graph(graph), m_shell(shell) {
    // The main window may be attached to the shell only after the first screen: watch for its activation
    // wherever it comes from.
    qApp->installEventFilter(this);

    // The tray action captures only the graph, not this object.
    graph::Graph *g = &m_graph;
    m_shell.setComposeAction([g] {
        // Nothing to compose on before the first screen.
        if (!ui::rootNavigatorKey().current())
            return;
        core::spawn(app::openComposer(*g, domain::ComposeDraft{}), area, QStringLiteral("Composing from the tray"));
    });

    m_language = m_graph.listen(
        app::uiLanguageProvider, [this](auto, l10n::Language) { onLanguage(); }, true);
    // Listening creates the monitor, which starts one watcher per account.
    m_count = m_graph.listen(
        app::newMailMonitorProvider, [this](auto, int count) { m_shell.setUnreadCount(count); }, true);
    m_update = m_graph.listen(
        app::updateControllerProvider,
        [this](std::optional<domain::UpdateState> previous, const domain::UpdateState &next) {
            onUpdate(previous, next);
        },
        true);
}

DesktopIntegration::~DesktopIntegration() {
    qApp->removeEventFilter(this);
    // The shell keeps no compose action once this object is gone.
    m_shell.setComposeAction({});
    // m_dialog is a QPointer, so a dialog already deleted along with its parent window reads as
    // null here.
    if (m_dialog)
        delete m_dialog;
}

QWidget *DesktopIntegration::wrap(QWidget *screen) {
    auto *column = new QWidget();
    column->setObjectName(QStringLiteral("desktopIntegration"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new UpdateBanner(
        m_graph, [this] { install(); }, column));
    // Stretch 1 gives the screen all the spare height; the banner keeps its own height.
    layout->addWidget(screen, 1);
    return column;
}

void DesktopIntegration::install() {
    DesktopShell *shell = &m_shell;
    // quit captures only the shell pointer, and the controller is handed it to call.
    auto quit = [shell] { core::spawn(shell->quit(), area, QStringLiteral("Quitting for the installer")); };
    core::spawn(m_graph.controller(app::updateControllerProvider).install(quit), area, QStringLiteral("Update"));
}

void DesktopIntegration::openFromNotification(const QString &payload) {
    m_shell.showWindow();
    // An empty or unreadable payload only brings the window forward.
    if (const auto request = domain::MailOpenRequest::fromPayload(payload))
        core::spawn(m_graph.controller(app::mailOpenerProvider).open(*request), area,
                    QStringLiteral("Opening from a notification"));
}

void DesktopIntegration::onLanguage() {
    const auto &texts = app::uiTexts(m_graph);
    m_shell.setLanguage(m_graph.read(app::uiLanguageProvider));
    m_graph.controller(app::newMailMonitorProvider).setTexts(texts);
    // Texts are pushed on every language change, but the notification channel is set up only on
    // the first change, named in that language.
    if (m_notificationsInitialized)
        return;
    m_notificationsInitialized = true;
    // A notification click may arrive after this object is gone; the QPointer turns such a click
    // into nothing.
    QPointer<DesktopIntegration> self(this);
    auto service = m_graph.read(app::notificationServiceProvider);
    core::spawn(service->init(texts.newEmailsChannel(),
                              [self](const QString &payload) {
                                  if (self)
                                      self->openFromNotification(payload);
                              }),
                area, QStringLiteral("Initialising notifications"));
}

void DesktopIntegration::onUpdate(const std::optional<domain::UpdateState> &previous, const domain::UpdateState &next) {
    using domain::UpdatePhase;
    // Only the step into available counts: none to available opens the dialog, available to
    // available does not, so an unchanged state never reopens it.
    const bool entered =
        next.phase == UpdatePhase::available && (!previous || previous->phase != UpdatePhase::available);
    if (!entered || !next.required || m_dialog)
        return;
    ui::Router *router = ui::rootNavigatorKey().current();
    // With no router there is no window to block; the dialog then waits for the next entry into
    // available.
    if (!router)
        return;
    m_dialog = new UpdateRequiredDialog(
        m_graph, [this] { install(); }, router->window());
    m_dialog->open();
}

bool DesktopIntegration::eventFilter(QObject *watched, QEvent *event) {
    // The user looks at the window: what was new is seen.
    if (event->type() == QEvent::WindowActivate && watched == m_shell.window() && watched)
        m_graph.controller(app::newMailMonitorProvider).clearCount();
    return QObject::eventFilter(watched, event);
}

}  // namespace qm::desktop
