#pragma once

// Controllers: objects that hold a cell's value and replace it from their methods, and the cells made of them.

#include "core/graph/nodes.h"

#include <functional>
#include <memory>

namespace qm::graph {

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

}  // namespace detail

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

}  // namespace qm::graph
