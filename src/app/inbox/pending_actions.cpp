/*
 * Keeps each held archive or delete as an entry with an optional timer and two one-shot results:
 * "go" decides whether the server work runs, "finished" marks that it ended. hold() creates the
 * entry and starts the undo timer or settles "go" at once. The timer, undo() or disposal settles
 * "go". done() removes the entry and sets "finished". flush() releases the waiting entries and
 * waits on every "finished", so it completes only once done() is called for each.
 */
#include "app/inbox/pending_actions.h"

#include "core/async/shared_result.h"

#include <vector>

namespace qm::app {

const graph::ControllerCell<PendingActionsController> pendingActionsProvider;

struct PendingActionsController::Entry {
    std::unique_ptr<QTimer> timer;
    // Each result is set once: "go" true to proceed, false when undone or disposed; "finished"
    // when done() runs.
    std::shared_ptr<core::SharedResult<bool>> go = std::make_shared<core::SharedResult<bool>>();
    std::shared_ptr<core::SharedResult<bool>> finished = std::make_shared<core::SharedResult<bool>>();
};

PendingActionsController::~PendingActionsController() = default;

int PendingActionsController::build(graph::Ref ref) {
    // When the graph goes, waiters hear "no" rather than hanging; nothing more reaches a server.
    ref.onDispose([this] {
        for (auto &[number, entry] : m_entries) {
            entry->timer.reset();
            // Entries already released keep their answer; only waiting ones hear "no".
            if (!entry->go->ready())
                entry->go->set(false);
        }
    });
    return int(m_entries.size());
}

std::pair<int, QCoro::Task<bool>> PendingActionsController::hold() {
    const int number = m_next++;
    auto entry = std::make_shared<Entry>();
    m_entries.emplace(number, entry);
    setState(int(m_entries.size()));
    // A zero or negative window settles the entry at once, with no timer.
    if (m_undoWindow.count() <= 0) {
        entry->go->set(true);
    } else {
        entry->timer = std::make_unique<QTimer>();
        entry->timer->setSingleShot(true);
        // The timer is the connection's context, so resetting the timer drops the lambda before it
        // can fire.
        QObject::connect(entry->timer.get(), &QTimer::timeout, entry->timer.get(),
                         [this, number] { release(number, true); });
        entry->timer->start(m_undoWindow);
    }
    return {number, entry->go->wait()};
}

void PendingActionsController::release(int number, bool go) {
    const auto it = m_entries.find(number);
    // Only a waiting entry is released: a second call, such as a timeout after an undo, does
    // nothing.
    if (it == m_entries.end() || it->second->go->ready())
        return;
    it->second->timer.reset();
    it->second->go->set(go);
    // An entry told "no" does no server work, so it ends here; one told "go" waits for its
    // holder's done().
    if (!go)
        done(number);
}

bool PendingActionsController::undo(int number) {
    const auto it = m_entries.find(number);
    if (it == m_entries.end() || it->second->go->ready())
        return false;
    release(number, false);
    return true;
}

void PendingActionsController::done(int number) {
    const auto it = m_entries.find(number);
    if (it == m_entries.end())
        return;
    const auto entry = it->second;
    m_entries.erase(it);
    if (!entry->go->ready())
        entry->go->set(false);
    entry->finished->set(true);
    if (mounted())
        setState(int(m_entries.size()));
}

QCoro::Task<> PendingActionsController::flush() {
    // The shared "finished" results are copied out, so they stay awaitable after done() erases
    // their entries.
    std::vector<std::shared_ptr<core::SharedResult<bool>>> finished;
    std::vector<int> waiting;
    for (const auto &[number, entry] : m_entries) {
        finished.push_back(entry->finished);
        if (!entry->go->ready())
            waiting.push_back(number);
    }
    for (const int number : waiting)
        release(number, true);
    for (const auto &result : finished)
        co_await result->wait();
}

}  // namespace qm::app
