#pragma once

#include "core/logging/app_logger.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace qm::core {

namespace detail {
QCoro::Task<void> awaitAndLog(QCoro::Task<void> task, QString area, QString what);
}

// Starts a coroutine that nobody awaits. QCoro keeps the exception of a dropped task where nobody reads it, so
// every fire-and-forget coroutine goes through here: its failure is logged on the area's channel as
// "<what> failed" with the error type, never lost. The task has already started (QCoro tasks are eager); spawn
// only takes over its result.
inline void spawn(QCoro::Task<void> task, QString area, QString what) {
    detail::awaitAndLog(std::move(task), std::move(area), std::move(what));
}

// The same for a task with a result nobody needs.
template <typename T>
void spawn(QCoro::Task<T> task, QString area, QString what) {
    spawn([](QCoro::Task<T> inner) -> QCoro::Task<void> { co_await std::move(inner); }(std::move(task)),
          std::move(area), std::move(what));
}

}  // namespace qm::core
