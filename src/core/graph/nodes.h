/*
 * Typed node classes over NodeBase that hold a cell's current value in one graph and run its body.
 * SyncNode keeps either a value or an exception; AsyncNode keeps an AsyncValue that moves between
 * loading, data and error. compute calls evaluate with a Ref over the given Computation and sends
 * a throwing body to GraphCore::failed. An asynchronous body's task is awaited by a detached drive
 * coroutine that stores data and settles waiters only while the computation is alive, while
 * compute marks the node loading if it has not finished yet. The Body nodes wrap a std::function
 * as evaluate, and resolveNode returns the node already registered for an identity and argument or
 * adopts a new one.
 */
#pragma once

// Typed nodes: the value a cell holds in one graph (plain or asynchronous) and the computation of its body.

#include "core/graph/async_value.h"
#include "core/graph/ref.h"

#include <optional>
#include <type_traits>

namespace qm::graph {
namespace detail {

// Types compared with ==, and std::optional of any of them.
template <typename T>
constexpr bool cheapEquality = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, QString>;
template <typename T>
constexpr bool cheapEquality<std::optional<T>> = cheapEquality<T>;

// Recomputed values that compare equal are not passed on, for plain values only: records compare by identity
// keys (a summary by its key), so a changed flag would look "equal".
template <typename T>
bool sameValue(const T &a, const T &b) {
    // An int recomputed from 3 to 3 is not passed on; any other type always counts as changed.
    if constexpr (cheapEquality<T>) {
        return a == b;
    } else {
        return false;
    }
}

template <typename T>
class SyncNode : public NodeBase {
public:
    using NodeBase::NodeBase;
    using Value = T;

    T get() const {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        if (!m_value) {
            throw core::StateError(QStringLiteral("The cell has no value"));
        }
        return *m_value;
    }

    // force skips the equality test. The first value, with no previous one, is always passed on.
    void set(T value, bool force) {
        std::optional<T> previous = std::move(m_value);
        m_value = std::move(value);
        m_error = nullptr;
        m_hasValue = true;
        if (!force && previous && sameValue(*previous, *m_value)) {
            return;
        }
        valueChanged(previous ? &*previous : nullptr, &*m_value, true);
    }

protected:
    virtual T evaluate(Ref ref) = 0;

    // Only evaluate sits inside the try, so an exception from set or from listeners is not treated
    // as a body failure.
    void compute(const std::shared_ptr<Computation> &computation) override {
        std::optional<T> result;
        try {
            result.emplace(evaluate(Ref(computation)));
        } catch (...) {
            m_core.failed(computation, std::current_exception());
            return;
        }
        // A computation discarded while its body ran drops the result; finished is set before set
        // so the change is seen as coming from a completed run.
        if (computation->alive) {
            computation->finished = true;
            set(std::move(*result), false);
        }
    }

    // Clears the value, so get rethrows the error, and reports a change with neither a previous
    // nor a next value.
    void storeFailure(const Computation &, std::exception_ptr error, bool) override {
        m_value.reset();
        m_error = std::move(error);
        valueChanged(nullptr, nullptr, true);
    }

    void fillWaiter(Waiter &) override {}

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

template <typename T>
class AsyncNode : public NodeBase {
public:
    using NodeBase::NodeBase;
    using Value = AsyncValue<T>;

    // Never throws: with nothing stored it reports plain loading.
    AsyncValue<T> get() const { return m_value ? *m_value : AsyncValue<T>::loading(); }

    // newFuture is passed through to valueChanged unchanged.
    void set(AsyncValue<T> value, bool newFuture) {
        std::optional<AsyncValue<T>> previous = std::move(m_value);
        m_value = std::move(value);
        valueChanged(previous ? &*previous : nullptr, &*m_value, newFuture);
    }

    // A value set from outside a computation (a controller method): waiters get it too.
    void assign(AsyncValue<T> value) {
        Batch batch(m_core);
        set(std::move(value), true);
        // A loading value leaves waiters pending; data settles them with no error, and an error
        // settles them with it.
        if (m_value->hasData()) {
            settleWaiters(nullptr);
        } else if (m_value->hasError()) {
            settleWaiters(m_value->errorOrNull());
        }
    }

protected:
    virtual QCoro::Task<T> evaluate(Ref ref) = 0;

    // QCoro tasks start eagerly, so a body that finishes without suspending has already stored its
    // data inside drive. finished is then true and no loading state is set.
    void compute(const std::shared_ptr<Computation> &computation) override {
        std::optional<QCoro::Task<T>> task;
        try {
            task.emplace(evaluate(Ref(computation)));
        } catch (...) {
            m_core.failed(computation, std::current_exception());
            return;
        }
        drive(computation, this, std::move(*task));
        if (computation->alive && !computation->finished) {
            // A retry does not replace a value that is already loading; otherwise the current
            // value's loading form (or plain loading) is stored, with newFuture true unless
            // retrying.
            const bool alreadyLoading = m_value && m_value->isLoading();
            if (!(computation->isRetry && alreadyLoading)) {
                set(m_value ? m_value->toLoading() : AsyncValue<T>::loading(), !computation->isRetry);
            }
        }
    }

    // While retrying, the last data is kept next to the error in a loading value; otherwise a
    // plain error is stored, as a new future only for a starting computation that is not a retry.
    void storeFailure(const Computation &computation, std::exception_ptr error, bool retrying) override {
        if (retrying) {
            std::optional<T> previous = m_value ? m_value->value() : std::nullopt;
            set(AsyncValue<T>::loadingWith(std::move(previous), std::move(error)), false);
        } else {
            set(AsyncValue<T>::error(std::move(error)), computation.starting && !computation.isRetry);
        }
    }

    void fillWaiter(Waiter &) override {}

private:
    // Runs detached; touches the node only while its computation is still the live one.
    static QCoro::Task<> drive(std::shared_ptr<Computation> computation, AsyncNode *self, QCoro::Task<T> task) {
        std::optional<T> result;
        std::exception_ptr error;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        // A superseded or disposed computation leaves the node and its waiters untouched.
        if (!computation->alive) {
            co_return;
        }
        if (error) {
            computation->core->failed(computation, error);
            co_return;
        }
        computation->finished = true;
        Batch batch(self->m_core);
        // The data change and the waiter settling run inside one Batch on the core.
        self->set(AsyncValue<T>::data(std::move(*result)), computation->starting && !computation->isRetry);
        self->settleWaiters(nullptr);
    }

    std::optional<AsyncValue<T>> m_value;
};

template <typename T>
class BodySyncNode final : public SyncNode<T> {
public:
    using Body = std::function<T(Ref)>;
    BodySyncNode(GraphCore &core, const void *identity, std::shared_ptr<ArgBase> arg, bool autoDispose, Body body)
        : SyncNode<T>(core, identity, std::move(arg), autoDispose), m_body(std::move(body)) {}

protected:
    T evaluate(Ref ref) override { return m_body(std::move(ref)); }

private:
    Body m_body;
};

template <typename T>
class BodyAsyncNode final : public AsyncNode<T> {
public:
    using Body = std::function<QCoro::Task<T>(Ref)>;
    BodyAsyncNode(GraphCore &core, const void *identity, std::shared_ptr<ArgBase> arg, bool autoDispose, Body body)
        : AsyncNode<T>(core, identity, std::move(arg), autoDispose), m_body(std::move(body)) {}

protected:
    QCoro::Task<T> evaluate(Ref ref) override { return m_body(std::move(ref)); }

private:
    Body m_body;
};

template <typename NodeT, typename Body>
NodeT &resolveNode(GraphCore &core, const void *identity, std::shared_ptr<ArgBase> arg, bool autoDispose,
                   const Body &body) {
    // When a node already exists, body is not used, and the cast assumes the node registered for
    // this identity is a NodeT.
    if (auto *node = core.find(identity, arg.get())) {
        return static_cast<NodeT &>(*node);
    }
    return static_cast<NodeT &>(
        *core.adopt(std::make_unique<NodeT>(core, identity, std::move(arg), autoDispose, body)));
}

}  // namespace detail
}  // namespace qm::graph
