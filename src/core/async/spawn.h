#pragma once

#include "core/logging/app_logger.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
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

namespace detail {

template <typename OnFail>
void fail(OnFail &onFail, std::exception_ptr error) {
    if constexpr (std::is_invocable_v<OnFail &, std::exception_ptr>) {
        onFail(std::move(error));
    } else {
        onFail();
    }
}

template <typename T, typename OnDone, typename OnFail>
QCoro::Task<void> continueFor(QPointer<QObject> context, QCoro::Task<T> task, OnDone onDone, OnFail onFail,
                              QString area, QString what) {
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            value = true;
        } else {
            value.emplace(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
        AppLogger(area).error(what + QStringLiteral(" failed"), error);
    }
    // The context may have gone while the task waited: then nothing of it is touched.
    if (!context) {
        co_return;
    }
    if (error) {
        fail(onFail, std::move(error));
    } else if constexpr (std::is_void_v<T>) {
        onDone();
    } else {
        onDone(std::move(*value));
    }
}

}  // namespace detail

// Starts a task whose end a QObject (a widget, a dialog, the shell) continues. Once the task ends, exactly one
// continuation runs, and only while `context` still lives: `onDone` with the result, or `onFail` (with or without
// the std::exception_ptr) after its failure was logged like spawn does. A continuation may therefore use the
// context freely; one that throws is logged as "<what> failed" too.
template <typename T, typename OnDone, typename OnFail>
void spawnFor(const QObject *context, QCoro::Task<T> task, OnDone onDone, OnFail onFail, QString area, QString what) {
    QPointer<QObject> guard(const_cast<QObject *>(context));
    auto continued =
        detail::continueFor(std::move(guard), std::move(task), std::move(onDone), std::move(onFail), area, what);
    spawn(std::move(continued), std::move(area), std::move(what));
}

}  // namespace qm::core
