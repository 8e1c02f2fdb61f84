/*
 * Tracks background tasks through a State shared with each tracked wrapper. A wrapper decrements
 * the running count when its task ends, and the last one to finish completes the SharedResult that
 * idle() created lazily for its waiters.
 */
#include "core/async/task_group.h"

#include "core/async/spawn.h"

#include <exception>
#include <utility>

namespace qm::core {

void TaskGroup::spawn(QCoro::Task<void> task, QString area, QString what) {
    // The count is raised before spawning, because an eager task may end inside core::spawn and
    // decrement it.
    ++m_state->running;
    core::spawn(tracked(std::move(task), m_state), std::move(area), std::move(what));
}

QCoro::Task<void> TaskGroup::tracked(QCoro::Task<void> task, std::shared_ptr<State> state) {
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // The count drops whether or not the task failed, so a failing task cannot keep idle waiters
    // stuck.
    if (--state->running == 0 && state->idle) {
        const auto idle = std::move(state->idle);  // leaves the state ready for the next wait
        idle->set(true);
    }
    if (failure) {
        std::rethrow_exception(failure);  // spawn logs it
    }
}

QCoro::Task<> TaskGroup::idle() {
    const auto state = m_state;
    if (state->running == 0) {
        co_return;
    }
    // Concurrent idle() calls share one SharedResult, so the last task wakes all of them.
    if (!state->idle) {
        state->idle = std::make_shared<SharedResult<bool>>();
    }
    const auto idle = state->idle;
    auto waiting = idle->wait();
    co_await std::move(waiting);
}

}  // namespace qm::core
