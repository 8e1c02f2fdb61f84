/*
 * Runs the periodic update check and the installation for UpdateController. build starts a QTimer
 * at the configured interval and posts one immediate check. Each check goes through spawn, so its
 * failures are logged. A check fetches the registry's versions document, picks the entry for the
 * downloader's platform, and offers it when it is newer than the running version. install moves
 * the state to downloading, then either calls quit or sets failed. Both coroutines hold keepAlive
 * and test mounted() after each await, because setState on a disposed controller throws
 * StateError.
 */
#include "app/update/update_controller.h"

#include "app/update/update_cells.h"
#include "core/async/spawn.h"
#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "domain/versions.h"

#include <nlohmann/json.hpp>

namespace qm::app {

using domain::UpdatePhase;
using domain::UpdateState;

namespace {

const core::AppLogger logger{QStringLiteral("Update")};

}  // namespace

UpdateState UpdateController::build(graph::Ref ref) {
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(ref.read(updateCheckIntervalProvider));
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { startCheck(); });
    m_timer->start();
    // Destroying the timer on dispose ends its connection, so no later tick calls startCheck on a
    // disposed controller.
    ref.onDispose([this] { m_timer.reset(); });
    // Posted rather than run inside build: a check that ends at once must not set the state mid-build.
    QTimer::singleShot(0, m_timer.get(), [this] { startCheck(); });
    return {};
}

void UpdateController::startCheck() {
    core::spawn(check(), QStringLiteral("Update"), QStringLiteral("Update check"));
}

QCoro::Task<> UpdateController::check() {
    auto self = keepAlive();
    try {
        const auto client = read(registryClientProvider);
        const QString member = data::update::platformMember(read(updateDownloaderProvider)->platform());
        const QString running = read(runningVersionProvider);
        const nlohmann::ordered_json versions = co_await client->fetchAppVersions();
        // The graph may have been disposed during the fetch, and setState would then throw.
        if (!mounted()) {
            co_return;
        }
        const auto release = versions.find(member.toStdString());
        // A platform with no entry, or with a non-object entry, offers nothing and leaves the
        // state unchanged.
        if (release == versions.end() || !release->is_object()) {
            co_return;
        }
        const auto offered = domain::AppRelease::fromJson(*release);
        // An offer without a download URL, or one that compares equal to or older than the running
        // version, is ignored.
        if (offered.url.isEmpty() || domain::Versions::compare(offered.version, running) <= 0) {
            co_return;
        }
        // A running installation keeps its phase: "available" would offer a second, concurrent one.
        if (state().phase == UpdatePhase::downloading) {
            co_return;
        }
        // The third field is true when the running version compares below the release's minimum.
        setState(UpdateState{UpdatePhase::available, offered, domain::Versions::compare(running, offered.minimum) < 0});
    } catch (const core::Error &error) {
        logger.info(QStringLiteral("Update check skipped"), {{QStringLiteral("reason"), core::errorTypeName(error)}});
    }
}

QCoro::Task<> UpdateController::install(std::function<void()> quit) {
    auto self = keepAlive();
    const UpdateState current = state();
    if (!current.release || current.phase == UpdatePhase::downloading) {
        co_return;
    }
    // The phase is set before the first await, so a second install call made during the download
    // sees downloading and returns.
    setState(current.withPhase(UpdatePhase::downloading));
    try {
        const auto downloader = read(updateDownloaderProvider);
        const QString file = co_await downloader->download(*current.release);
        co_await downloader->install(file);
        if (!mounted()) {
            co_return;
        }
        quit();
    } catch (...) {
        // Whatever the failure, the phase must leave downloading, or no attempt could ever follow.
        logger.error(QStringLiteral("Update failed"), std::current_exception());
        // Setting failed only while mounted avoids the StateError that setState throws after
        // disposal.
        if (self->mounted()) {
            setState(state().withPhase(UpdatePhase::failed));
        }
    }
}

}  // namespace qm::app
