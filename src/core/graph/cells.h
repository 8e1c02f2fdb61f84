#pragma once

// Typed cells, controllers and the Ref that bodies use. Include "core/graph/graph.h".

#include "core/errors/errors.h"
#include "core/graph/async_value.h"
#include "core/graph/graph_core.h"
#include "core/graph/subscription.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace qm::graph {

class Graph;

namespace detail {
template <typename C>
class ControllerSyncNode;
template <typename C>
class ControllerAsyncNode;
}  // namespace detail

struct CellOptions {
    // The instance is discarded as soon as nothing watches or listens to it.
    bool autoDispose = false;
};

// Replaces a cell's body (or a controller's factory) in one graph; made by the cells' overrideWith….
struct Override {
    const void *identity;
    std::any replacement;
};

// What a body uses to reach other cells. Hold it by value: a coroutine body keeps its own copy, and a Ref of a
// discarded computation refuses to watch (its results are dropped anyway).
class Ref {
public:
    explicit Ref(std::shared_ptr<detail::Computation> computation) : m_computation(std::move(computation)) {}

    // Reads the cell and recomputes this one when it changes.
    template <typename C>
    auto watch(const C &cell);
    // Reads without subscribing.
    template <typename C>
    auto read(const C &cell);
    // The controller object of a controller cell. It never changes, so this does not subscribe.
    template <typename C>
    auto &controller(const C &cell);
    // Waits for the asynchronous cell's next data value (fails with its error) and recomputes this cell when
    // that cell starts over.
    template <typename C>
    auto future(const C &cell);
    // A listener that lives as long as this computation.
    template <typename C, typename F>
    void listen(const C &cell, F &&callback, bool fireImmediately = false);
    template <typename C>
    void invalidate(const C &cell);

    void onDispose(std::function<void()> callback) {
        if (m_computation->alive) {
            m_computation->onDispose.push_back(std::move(callback));
        }
    }
    void invalidateSelf() {
        if (m_computation->alive) {
            m_computation->core->invalidate(*m_computation->node);
        }
    }
    // False once this computation was discarded.
    bool mounted() { return m_computation->alive; }
    Graph &graph() { return core().owner(); }

private:
    detail::GraphCore &core() {
        if (!m_computation->alive) {
            throw core::StateError(QStringLiteral("Cell disposed"));
        }
        return *m_computation->core;
    }

    std::shared_ptr<detail::Computation> m_computation;
};

namespace detail {

template <typename T>
constexpr bool cheapEquality = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, QString>;
template <typename T>
constexpr bool cheapEquality<std::optional<T>> = cheapEquality<T>;

// Recomputed values that compare equal are not passed on, for plain values only: records compare by identity
// keys (a summary by its key), so a changed flag would look "equal".
template <typename T>
bool sameValue(const T &a, const T &b) {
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

    void compute(const std::shared_ptr<Computation> &computation) override {
        std::optional<T> result;
        try {
            result.emplace(evaluate(Ref(computation)));
        } catch (...) {
            m_core.failed(computation, std::current_exception());
            return;
        }
        if (computation->alive) {
            computation->finished = true;
            set(std::move(*result), false);
        }
    }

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

    AsyncValue<T> get() const { return m_value ? *m_value : AsyncValue<T>::loading(); }

    void set(AsyncValue<T> value, bool newFuture) {
        std::optional<AsyncValue<T>> previous = std::move(m_value);
        m_value = std::move(value);
        valueChanged(previous ? &*previous : nullptr, &*m_value, newFuture);
    }

    // A value set from outside a computation (a controller method): waiters get it too.
    void assign(AsyncValue<T> value) {
        Batch batch(m_core);
        set(std::move(value), true);
        if (m_value->hasData()) {
            settleWaiters(nullptr);
        } else if (m_value->hasError()) {
            settleWaiters(m_value->errorOrNull());
        }
    }

protected:
    virtual QCoro::Task<T> evaluate(Ref ref) = 0;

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
            const bool alreadyLoading = m_value && m_value->isLoading();
            if (!(computation->isRetry && alreadyLoading)) {
                set(m_value ? m_value->toLoading() : AsyncValue<T>::loading(), !computation->isRetry);
            }
        }
    }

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
        if (!computation->alive) {
            co_return;
        }
        if (error) {
            computation->core->failed(computation, error);
            co_return;
        }
        computation->finished = true;
        Batch batch(self->m_core);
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

}  // namespace detail

// Base of controllers. A controller lives as long as its cell's instance; its methods may read other cells.
// A method that waits (a coroutine) must keep the controller alive with keepAlive() and check mounted() after
// every co_await: the graph may have been disposed meanwhile.
class ControllerBase : public std::enable_shared_from_this<ControllerBase> {
public:
    virtual ~ControllerBase() = default;

    bool mounted() const { return m_node != nullptr; }
    std::shared_ptr<ControllerBase> keepAlive() { return shared_from_this(); }

    template <typename C>
    auto read(const C &cell);
    template <typename C>
    auto &controller(const C &cell);
    template <typename C>
    auto future(const C &cell);
    template <typename C>
    void invalidate(const C &cell);
    Graph &graph() { return core().owner(); }

protected:
    detail::GraphCore &core() const {
        if (!m_node) {
            throw core::StateError(QStringLiteral("Controller disposed"));
        }
        return *m_core;
    }

private:
    template <typename>
    friend class detail::ControllerSyncNode;
    template <typename>
    friend class detail::ControllerAsyncNode;
    template <typename>
    friend class Controller;
    template <typename>
    friend class AsyncController;

    detail::GraphCore *m_core = nullptr;
    detail::NodeBase *m_node = nullptr;
};

// A synchronous controller: build() gives the initial value (watching other cells); setState replaces it.
template <typename T>
class Controller : public ControllerBase {
public:
    using Value = T;
    virtual T build(Ref ref) = 0;

    T state() const { return node().get(); }
    void setState(T value) { node().set(std::move(value), true); }

private:
    detail::SyncNode<T> &node() const {
        core();
        return static_cast<detail::SyncNode<T> &>(*m_node);
    }
};

// An asynchronous controller: build() completes later; methods replace the value with loading, data or error.
template <typename T>
class AsyncController : public ControllerBase {
public:
    using Value = T;
    virtual QCoro::Task<T> build(Ref ref) = 0;

    AsyncValue<T> value() const { return node().get(); }
    void setValue(AsyncValue<T> value) { node().assign(std::move(value)); }
    void setData(T data) { setValue(AsyncValue<T>::data(std::move(data))); }
    // Discards the value and builds again (the value becomes loading, carrying the previous one).
    void invalidateSelf() { core().invalidate(node()); }

private:
    detail::AsyncNode<T> &node() const {
        core();
        return static_cast<detail::AsyncNode<T> &>(*m_node);
    }
};

namespace detail {

template <typename C>
class ControllerSyncNode final : public SyncNode<typename C::Value> {
public:
    ControllerSyncNode(GraphCore &core, const void *identity, bool autoDispose, std::shared_ptr<C> controller)
        : SyncNode<typename C::Value>(core, identity, nullptr, autoDispose), m_controller(std::move(controller)) {
        m_controller->m_core = &core;
        m_controller->m_node = this;
    }
    ~ControllerSyncNode() override { m_controller->m_node = nullptr; }
    C &controller() { return *m_controller; }

protected:
    typename C::Value evaluate(Ref ref) override { return m_controller->build(std::move(ref)); }

private:
    std::shared_ptr<C> m_controller;
};

template <typename C>
class ControllerAsyncNode final : public AsyncNode<typename C::Value> {
public:
    ControllerAsyncNode(GraphCore &core, const void *identity, bool autoDispose, std::shared_ptr<C> controller)
        : AsyncNode<typename C::Value>(core, identity, nullptr, autoDispose), m_controller(std::move(controller)) {
        m_controller->m_core = &core;
        m_controller->m_node = this;
    }
    ~ControllerAsyncNode() override { m_controller->m_node = nullptr; }
    C &controller() { return *m_controller; }

protected:
    QCoro::Task<typename C::Value> evaluate(Ref ref) override {
        // The build coroutine may outlive this node: it keeps its controller alive itself.
        return buildKeepingAlive(m_controller, std::move(ref));
    }

private:
    static QCoro::Task<typename C::Value> buildKeepingAlive(std::shared_ptr<C> controller, Ref ref) {
        co_return co_await controller->build(std::move(ref));
    }

    std::shared_ptr<C> m_controller;
};

template <typename NodeT, typename Body>
NodeT &resolveNode(GraphCore &core, const void *identity, std::shared_ptr<ArgBase> arg, bool autoDispose,
                   const Body &body) {
    if (auto *node = core.find(identity, arg.get())) {
        return static_cast<NodeT &>(*node);
    }
    return static_cast<NodeT &>(
        *core.adopt(std::make_unique<NodeT>(core, identity, std::move(arg), autoDispose, body)));
}

}  // namespace detail

namespace detail {

// A cell made of a body: its node is a BodyNode (BodySyncNode or BodyAsyncNode) over the node type Node.
template <typename BodyNode, typename NodeT>
class BodyCell {
public:
    using Body = typename BodyNode::Body;
    using Node = NodeT;

    explicit BodyCell(Body body, CellOptions options = {}) : m_body(std::move(body)), m_options(options) {}
    BodyCell(const BodyCell &) = delete;
    BodyCell &operator=(const BodyCell &) = delete;

    Node &resolve(GraphCore &core) const {
        const auto *replacement = core.overrideFor(this);
        return resolveNode<BodyNode>(core, this, nullptr, m_options.autoDispose,
                                     replacement ? std::any_cast<Body>(*replacement) : m_body);
    }
    Node *existing(GraphCore &core) const { return static_cast<Node *>(core.find(this, nullptr)); }

    Override overrideWith(Body body) const { return {this, std::move(body)}; }

private:
    Body m_body;
    CellOptions m_options;
};

// One independent instance per distinct argument (compared with ==). The body takes the argument by value,
// so that a coroutine body keeps its own copy.
template <typename A, typename BodyNode, typename NodeT, typename Result>
class BodyCellFamily {
public:
    using Body = std::function<Result(Ref, A)>;

    class Member {
    public:
        Member(const BodyCellFamily *family, A arg) : m_family(family), m_arg(std::move(arg)) {}
        NodeT &resolve(GraphCore &core) const { return m_family->resolveFor(core, m_arg); }
        NodeT *existing(GraphCore &core) const {
            Arg<A> key(m_arg);
            return static_cast<NodeT *>(core.find(m_family, &key));
        }
        const A &argument() const { return m_arg; }

    private:
        const BodyCellFamily *m_family;
        A m_arg;
    };

    explicit BodyCellFamily(Body body, CellOptions options = {}) : m_body(std::move(body)), m_options(options) {}
    BodyCellFamily(const BodyCellFamily &) = delete;
    BodyCellFamily &operator=(const BodyCellFamily &) = delete;

    Member operator()(A arg) const { return Member(this, std::move(arg)); }
    Override overrideWith(Body body) const { return {this, std::move(body)}; }

private:
    NodeT &resolveFor(GraphCore &core, const A &arg) const {
        const auto *replacement = core.overrideFor(this);
        Body body = replacement ? std::any_cast<Body>(*replacement) : m_body;
        return resolveNode<BodyNode>(
            core, this, std::make_shared<Arg<A>>(arg), m_options.autoDispose,
            typename BodyNode::Body{[body, arg](Ref ref) { return body(std::move(ref), arg); }});
    }

    Body m_body;
    CellOptions m_options;
};

}  // namespace detail

// A value computed from other cells.
template <typename T>
class StateCell : public detail::BodyCell<detail::BodySyncNode<T>, detail::SyncNode<T>> {
public:
    using detail::BodyCell<detail::BodySyncNode<T>, detail::SyncNode<T>>::BodyCell;
    Override overrideWithValue(T value) const {
        return this->overrideWith([value](Ref) { return value; });
    }
};

// A value that completes later: loading, data or error.
template <typename T>
class AsyncCell : public detail::BodyCell<detail::BodyAsyncNode<T>, detail::AsyncNode<T>> {
public:
    using detail::BodyCell<detail::BodyAsyncNode<T>, detail::AsyncNode<T>>::BodyCell;
    Override overrideWithValue(T value) const {
        return this->overrideWith([value](Ref) -> QCoro::Task<T> { co_return value; });
    }
};

template <typename A, typename T>
using StateCellFamily = detail::BodyCellFamily<A, detail::BodySyncNode<T>, detail::SyncNode<T>, T>;

template <typename A, typename T>
using AsyncCellFamily = detail::BodyCellFamily<A, detail::BodyAsyncNode<T>, detail::AsyncNode<T>, QCoro::Task<T>>;

namespace detail {

template <typename C, typename NodeT>
class ControllerCellBase {
public:
    using Factory = std::function<std::shared_ptr<C>()>;
    using Node = NodeT;

    explicit ControllerCellBase(
        Factory factory = [] { return std::make_shared<C>(); }, CellOptions options = {})
        : m_factory(std::move(factory)), m_options(options) {}
    ControllerCellBase(const ControllerCellBase &) = delete;
    ControllerCellBase &operator=(const ControllerCellBase &) = delete;

    Node &resolve(GraphCore &core) const {
        if (auto *node = core.find(this, nullptr)) {
            return static_cast<Node &>(*node);
        }
        const auto *replacement = core.overrideFor(this);
        auto controller = replacement ? std::any_cast<Factory>(*replacement)() : m_factory();
        return static_cast<Node &>(
            *core.adopt(std::make_unique<Node>(core, this, m_options.autoDispose, std::move(controller))));
    }
    Node *existing(GraphCore &core) const { return static_cast<Node *>(core.find(this, nullptr)); }

    // Tests replace the controller with one of their own (a subclass of C).
    Override overrideWith(Factory factory) const { return {this, std::move(factory)}; }

private:
    Factory m_factory;
    CellOptions m_options;
};

}  // namespace detail

template <typename C>
class ControllerCell : public detail::ControllerCellBase<C, detail::ControllerSyncNode<C>> {
    using detail::ControllerCellBase<C, detail::ControllerSyncNode<C>>::ControllerCellBase;
};

template <typename C>
class AsyncControllerCell : public detail::ControllerCellBase<C, detail::ControllerAsyncNode<C>> {
    using detail::ControllerCellBase<C, detail::ControllerAsyncNode<C>>::ControllerCellBase;
};

namespace detail {

template <typename C>
auto *existingNode(GraphCore &core, const C &cell) {
    return cell.existing(core);
}

template <typename C>
auto readValue(GraphCore &core, const C &cell) {
    auto &node = cell.resolve(core);
    core.ensureFresh(node);
    return node.get();
}

template <typename C>
auto &controllerOf(GraphCore &core, const C &cell) {
    auto &node = cell.resolve(core);
    // A controller whose inputs changed is rebuilt before its methods run.
    core.ensureFresh(node);
    return node.controller();
}

template <typename C, typename F>
Subscription listenTo(GraphCore &core, const std::shared_ptr<GraphCore> &shared, const C &cell, F &&callback,
                      bool fireImmediately) {
    auto &node = cell.resolve(core);
    using V = std::decay_t<decltype(node.get())>;
    // Computed before the listener is added: listeners hear changes, not the first value.
    core.ensureFresh(node);
    auto listener = core.addListener(node, [cb = std::forward<F>(callback)](const void *prev, const void *next) {
        std::optional<V> previous;
        if (prev) {
            previous = *static_cast<const V *>(prev);
        }
        cb(std::move(previous), *static_cast<const V *>(next));
    });
    Subscription subscription(shared, &node, listener);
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

template <typename T>
QCoro::Task<T> readyError(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return T{};
}

template <typename T>
QCoro::Task<T> awaitWaiter(std::shared_ptr<Waiter> waiter, std::shared_ptr<std::optional<T>> slot) {
    co_await WaiterAwaitable{waiter};
    co_return std::move(**slot);
}

template <typename C>
auto futureOf(GraphCore &core, const C &cell, Computation *watcher) {
    auto &node = cell.resolve(core);
    core.ensureFresh(node);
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
    waiter->capture = [slot, &node] { *slot = node.get().value(); };
    return awaitWaiter<T>(waiter, slot);
}

}  // namespace detail

template <typename C>
auto Ref::watch(const C &cell) {
    auto &graphCore = core();
    auto &node = cell.resolve(graphCore);
    graphCore.ensureFresh(node);
    graphCore.addDependency(*m_computation, node, false);
    return node.get();
}

template <typename C>
auto Ref::read(const C &cell) {
    return detail::readValue(core(), cell);
}

template <typename C>
auto &Ref::controller(const C &cell) {
    return detail::controllerOf(core(), cell);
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
    return detail::futureOf(core(), cell, nullptr);
}

template <typename C>
void ControllerBase::invalidate(const C &cell) {
    if (auto *node = detail::existingNode(core(), cell)) {
        core().invalidate(*node);
    }
}

}  // namespace qm::graph
