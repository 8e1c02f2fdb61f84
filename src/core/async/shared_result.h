#pragma once

#include "core/errors/errors.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace qm::core {

// A result that many coroutines can wait for (a QCoro task can be awaited by one only). Waiters resume on a
// later turn of the event loop, never inside set().
template <typename T>
class SharedResult : public std::enable_shared_from_this<SharedResult<T>> {
public:
    bool ready() const { return m_value.has_value() || m_error; }

    void set(T value) {
        m_value = std::move(value);
        resumeAll();
    }
    void setError(std::exception_ptr error) {
        m_error = std::move(error);
        resumeAll();
    }

    QCoro::Task<T> wait() {
        auto self = this->shared_from_this();
        if (!ready()) {
            co_await Awaiter{self.get()};
        }
        if (self->m_error) {
            std::rethrow_exception(self->m_error);
        }
        // A copy: QCoro's co_return moves out of any non-const lvalue, which would empty the value for the
        // waiters after this one.
        T value = *self->m_value;
        co_return value;
    }

private:
    struct Awaiter {
        SharedResult *result;
        bool await_ready() const noexcept { return result->ready(); }
        void await_suspend(std::coroutine_handle<> handle) { result->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    void resumeAll() {
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        for (auto handle : waiters) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

}  // namespace qm::core
