/*
 * Collects compose requests from app::composeRequestKey() and mailto arguments into a queue. It
 * opens one composer per draft once the router shows the mail route. Until then it keeps a single
 * connection to the router's location changes and retries on each change.
 */
#include "desktop/integration/compose_handoff.h"

#include "app/compose/compose_requests.h"
#include "app/compose/composer_launcher.h"
#include "core/async/spawn.h"
#include "domain/mailto_link.h"
#include "ui/widgets/router.h"

#include <utility>

namespace qm::desktop {

ComposeHandoff::ComposeHandoff(graph::Graph &graph, std::function<void()> bringForward, QObject *parent)
    : QObject(parent), m_graph(graph), m_bringForward(std::move(bringForward)) {
    app::composeRequestKey().install([this](domain::ComposeDraft draft) { request(std::move(draft)); });
}

ComposeHandoff::~ComposeHandoff() {
    app::composeRequestKey().uninstall();
}

void ComposeHandoff::takeArguments(const QStringList &arguments) {
    for (const QString &argument : arguments) {
        if (!domain::mailto::isMailtoLink(argument))
            continue;
        // A link that readDraft cannot read is skipped, and no composer opens for it.
        if (auto draft = domain::mailto::readDraft(argument))
            request(std::move(*draft));
    }
}

void ComposeHandoff::request(domain::ComposeDraft draft) {
    if (m_bringForward)
        m_bringForward();
    m_pending.append(std::move(draft));
    deliver();
}

void ComposeHandoff::deliver() {
    ui::Router *router = ui::rootNavigatorKey().current();
    // With no router yet, the drafts stay queued; only a later request() tries again.
    if (!router)
        return;
    if (router->location() != QLatin1String(mailRoute)) {
        // The splash or the sign-in comes first; the composer follows once the mail window shows.
        if (!m_waiting)
            m_waiting = connect(router, &ui::Router::locationChanged, this, [this] { deliver(); });
        return;
    }
    disconnect(m_waiting);
    m_waiting = {};
    // The queue is emptied before spawning, so each draft opens once: two links queued during
    // sign-in open two composers when the route becomes "/home".
    const QList<domain::ComposeDraft> drafts = std::exchange(m_pending, {});
    for (const domain::ComposeDraft &draft : drafts)
        core::spawn(app::openComposer(m_graph, draft), QStringLiteral("DesktopIntegration"),
                    QStringLiteral("Composing from a mailto link"));
}

}  // namespace qm::desktop
