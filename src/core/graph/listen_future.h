/*
 * Templates through which code outside a body (ControllerBase) and inside one (Ref) reads cells,
 * fetches controllers, listens and awaits asynchronous values. Each path except invalidate
 * resolves the node from the cell, brings it up to date with ensureFresh, then reads it. The Asker
 * passed to ensureFresh says whether a body or outside code is asking. Ref::watch and a future
 * asked from a body also record a dependency on the asking computation. A future of a cell that is
 * still loading registers a Waiter whose capture fills a shared slot, and the returned task yields
 * that slot once the waiter is settled.
 */
#pragma once

// Reaching cells from outside a body and from Ref: read, controller, listen and future.

#include "core/graph/controllers.h"
#include "core/graph/ref.h"
#include "core/graph/subscription.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace qm::graph {

namespace detail {

// Used only by invalidate, which does nothing when this yields null, so invalidating never needs a
// resolved instance.
template <typename C>
auto *existingNode(GraphCore &core, const C &cell) {
    return cell.existing(core);
}

// Reads and controller look-ups do not keep an auto-disposing instance: it goes on a later turn unless
// something watches or listens to it by then.
template <typename C>
auto readValue(GraphCore &core, const C &cell, GraphCore::Asker asker = GraphCore::Asker::outside) {
    auto &node = cell.resolve(core);
    core.scheduleDisposeCheck(node);
    core.ensureFresh(node, asker);
    // For a SyncNode this rethrows its stored error or throws StateError when it has no value; an
    // AsyncNode yields an AsyncValue that is loading when nothing is stored.
    return node.get();
}

template <typename C>
auto &controllerOf(GraphCore &core, const C &cell, GraphCore::Asker asker = GraphCore::Asker::outside) {
    auto &node = cell.resolve(core);
    core.scheduleDisposeCheck(node);
    // A controller whose inputs changed is rebuilt before its methods run.
    core.ensureFresh(node, asker);
    return node.controller();
}

template <typename C, typename F>
Subscription listenTo(GraphCore &core, const std::shared_ptr<GraphCore> &shared, const C &cell, F &&callback,
                      bool fireImmediately) {
    auto &node = cell.resolve(core);
    using V = std::decay_t<decltype(node.get())>;
    // Computed before the listener is added: listeners hear changes, not the first value.
    core.ensureFresh(node);
    // The node calls listeners with untyped pointers; prev is null when there was no earlier
    // value, and the callback then gets std::nullopt. Both values are copied into V before the
    // user callback runs.
    auto listener = core.addListener(node, [cb = std::forward<F>(callback)](const void *prev, const void *next) {
        std::optional<V> previous;
        if (prev) {
            previous = *static_cast<const V *>(prev);
        }
        cb(std::move(previous), *static_cast<const V *>(next));
    });
    // The shared_ptr converts to the weak reference that Subscription keeps, so the subscription
    // does not keep the core alive.
    Subscription subscription(shared, &node, listener);
    // The immediate call passes no previous value, and it is skipped when reading throws or the
    // listener was already deactivated.
    if (fireImmediately) {
        std::optional<V> current;
        try {
            current = node.get();
        } catch (...) {
            // A failed synchronous cell has no value to report.
        }
        if (current && listener->active) {
            listener->callback(nullptr, &*current);
        }
    }
    return subscription;
}

// If the waiter is already settled the coroutine never suspends; otherwise the handle is stored
// for the settling side to resume, and await_resume rethrows any recorded error.
struct WaiterAwaitable {
    std::shared_ptr<Waiter> waiter;
    bool await_ready() const noexcept { return waiter->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
    void await_resume() const {
        if (waiter->error) {
            std::rethrow_exception(waiter->error);
        }
    }
};

template <typename T>
QCoro::Task<T> readyValue(T value) {
    co_return value;
}

// The unreachable co_return makes this a coroutine, so the rethrown error is stored in the task
// and surfaces when it is awaited, not when it is created.
template <typename T>
QCoro::Task<T> readyError(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return T{};
}

template <typename T>
QCoro::Task<T> awaitWaiter(std::shared_ptr<Waiter> waiter, std::shared_ptr<std::optional<T>> slot) {
    // A named awaitable: g++ 12 destroys an owning temporary built inside the co_await expression twice.
    WaiterAwaitable awaitable{waiter};
    co_await awaitable;
    // Relies on the waiter's capture having filled the slot before the coroutine resumes without
    // an error.
    co_return std::move(**slot);
}

// A wait keeps an auto-disposing instance until it is settled (see NodeBase::settleWaiters).
template <typename C>
auto futureOf(GraphCore &core, const C &cell, Computation *watcher) {
    auto &node = cell.resolve(core);
    core.scheduleDisposeCheck(node);
    core.ensureFresh(node, watcher ? GraphCore::Asker::body : GraphCore::Asker::outside);
    if (watcher) {
        core.addDependency(*watcher, node, true);
    }
    using T = typename std::decay_t<decltype(node.get())>::ValueType;
    const auto value = node.get();
    if (value.hasData()) {
        return readyValue<T>(*value.value());
    }
    if (value.hasError()) {
        return readyError<T>(value.errorOrNull());
    }
    auto slot = std::make_shared<std::optional<T>>();
    auto waiter = core.addWaiter(node);
    // The slot is shared between the capture and the task; the capture holds the node by reference
    // and reads its data when called.
    waiter->capture = [slot, &node] { *slot = node.get().value(); };
    return awaitWaiter<T>(waiter, slot);
}

}  // namespace detail

template <typename C>
auto Ref::watch(const C &cell) {
    auto &graphCore = core();
    auto &node = cell.resolve(graphCore);
    graphCore.ensureFresh(node, detail::GraphCore::Asker::body);
    // Unlike futureOf, the dependency flag is false here.
    graphCore.addDependency(*m_computation, node, false);
    return node.get();
}

template <typename C>
auto Ref::read(const C &cell) {
    return detail::readValue(core(), cell, detail::GraphCore::Asker::body);
}

template <typename C>
auto &Ref::controller(const C &cell) {
    return detail::controllerOf(core(), cell, detail::GraphCore::Asker::body);
}

template <typename C>
auto Ref::future(const C &cell) {
    return detail::futureOf(core(), cell, m_computation.get());
}

template <typename C, typename F>
void Ref::listen(const C &cell, F &&callback, bool fireImmediately) {
    auto &graphCore = core();
    auto subscription = std::make_shared<Subscription>(
        detail::listenTo(graphCore, graphCore.shared_from_this(), cell, std::forward<F>(callback), fireImmediately));
    // The computation's keepAlive list owns the subscription, so the listener ends when that list
    // lets it go.
    m_computation->keepAlive.push_back(std::move(subscription));
}

template <typename C>
void Ref::invalidate(const C &cell) {
    if (auto *node = detail::existingNode(core(), cell)) {
        core().invalidate(*node);
    }
}

template <typename C>
auto ControllerBase::read(const C &cell) {
    return detail::readValue(core(), cell);
}

template <typename C>
auto &ControllerBase::controller(const C &cell) {
    return detail::controllerOf(core(), cell);
}

template <typename C>
auto ControllerBase::future(const C &cell) {
    // A null watcher means no dependency is recorded and the freshness check runs with
    // Asker::outside.
    return detail::futureOf(core(), cell, nullptr);
}

template <typename C>
void ControllerBase::invalidate(const C &cell) {
    if (auto *node = detail::existingNode(core(), cell)) {
        core().invalidate(*node);
    }
}

}  // namespace qm::graph
