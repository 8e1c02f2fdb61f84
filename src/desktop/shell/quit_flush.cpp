/*
 * Bounds the work done at quit. Pending undo-window actions are flushed first, then the outbox,
 * each raced against a timer through finishesWithin. If the outbox runs over, the items still
 * unfinished are handed to keepUnsent one by one under the keep bound. Otherwise the send
 * service's settled() task is awaited under that same bound. finishesWithin spawns the work
 * detached and shares one SharedResult<bool> between the work's completion and a single-shot
 * timer: whichever comes first sets it, and the other finds it ready. Work that outlives its bound
 * keeps running after the wait ends.
 */
#include "desktop/shell/quit_flush.h"

#include "app/inbox/pending_actions.h"
#include "app/outbox/outbox_controller.h"
#include "app/state/send_cells.h"
#include "core/async/shared_result.h"
#include "core/async/spawn.h"
#include "core/logging/app_logger.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace qm::desktop {

namespace {

const core::AppLogger log{QStringLiteral("DesktopShell")};

using Done = core::SharedResult<bool>;

// Any exception is swallowed, so a failing task still counts as finished. The ready() check keeps
// a false already set by the timer from being overwritten.
QCoro::Task<> settle(QCoro::Task<> task, std::shared_ptr<Done> done) {
    try {
        co_await std::move(task);
    } catch (...) {
        // The caller only waits; the work logs its own failures.
    }
    if (!done->ready())
        done->set(true);
}

// Both parameters are taken by value, so they live in the coroutine frame while it keeps running
// after a timed-out wait has returned. Each keepUnsent is awaited before the next starts, so items
// late in the list may not have begun when the bound runs out.
QCoro::Task<> keepAll(std::shared_ptr<services::SendService> service, QList<app::OutboxItem> items) {
    for (const app::OutboxItem &item : items) {
        auto keeping = service->keepUnsent(item.account, item.draft, item.signature);
        co_await std::move(keeping);
    }
}

}  // namespace

QCoro::Task<bool> finishesWithin(QCoro::Task<> task, std::chrono::milliseconds bound) {
    auto done = std::make_shared<Done>();
    core::spawn(settle(std::move(task), done), QStringLiteral("DesktopShell"), QStringLiteral("Bounded work"));
    // The lambda holds its own copy of done, which keeps the result alive for whichever side sets
    // it last. With the application as context, the timer fires only through its event loop.
    QTimer::singleShot(bound, QCoreApplication::instance(), [done] {
        if (!done->ready())
            done->set(false);
    });
    auto waiting = done->wait();
    const bool finished = co_await std::move(waiting);
    co_return finished;
}

QCoro::Task<bool> flushOutbox(graph::Graph &graph, QuitBounds bounds) {
    // Read once, so the keeping and the settling below use the same service.
    const auto service = graph.read(app::sendServiceProvider);
    // Archives and deletes still in their undo window go to the server now, within the same bound.
    if (graph.exists(app::pendingActionsProvider) && graph.read(app::pendingActionsProvider) > 0) {
        auto releasing = graph.controller(app::pendingActionsProvider).flush();
        // Whether this finished in time is not used; a stall here only delays the outbox flush, by
        // at most bounds.send. The defaults let quitting wait up to 30 + 30 + 10 = 70 s in all.
        auto releasedInTime = finishesWithin(std::move(releasing), bounds.send);
        co_await std::move(releasedInTime);
    }
    // Stays true for an empty outbox, which then takes the settled() path.
    bool finished = true;
    if (graph.read(app::outboxProvider) > 0) {
        auto flushing = graph.controller(app::outboxProvider).flush();
        auto bounded = finishesWithin(std::move(flushing), bounds.send);
        finished = co_await std::move(bounded);
    }
    if (!finished) {
        // Read after the timeout, so it lists only the sends still running at that moment.
        const QList<app::OutboxItem> unsent = graph.controller(app::outboxProvider).unfinished();
        log.info(QStringLiteral("Quitting with unsent mail"), {{QStringLiteral("count"), qint64(unsent.size())}});
        auto keeping = keepAll(service, unsent);
        auto keptInTime = finishesWithin(std::move(keeping), bounds.keep);
        co_await std::move(keptInTime);
        // Reports false even when every item reached Drafts in time.
        co_return false;
    }
    // A send that failed keeps its message in Drafts in the background; quitting waits for that as well.
    auto settling = service->settled();
    auto settledInTime = finishesWithin(std::move(settling), bounds.keep);
    co_await std::move(settledInTime);
    co_return true;
}

QCoro::Task<> flushOutboxBeforeQuit(graph::Graph &graph) {
    // The result is dropped; the shell's quit only needs to wait.
    auto flushing = flushOutbox(graph, QuitBounds{});
    co_await std::move(flushing);
}

}  // namespace qm::desktop
