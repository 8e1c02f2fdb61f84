#pragma once

// Cells made of a body: one instance per graph (StateCell, AsyncCell), or one per argument (the families).

#include "core/graph/nodes.h"

#include <functional>
#include <memory>

namespace qm::graph {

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

}  // namespace qm::graph
