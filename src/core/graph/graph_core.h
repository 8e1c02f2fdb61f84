#pragma once

// The untyped engine of the state graph: nodes, dependency edges, invalidation and the pull-based refresh.
// Typed cells (graph.h) build on it; application code never includes this header directly.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <any>
#include <map>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qm::graph {

class Graph;
class Ref;

using RetryRule = std::function<std::optional<std::chrono::milliseconds>(int attempt, const std::exception_ptr &)>;

namespace detail {

class GraphCore;
class NodeBase;

// One run of a cell's body. Bodies reach the graph only through it (via Ref); once the run is discarded
// (recomputed, invalidated, disposed) it is dead, and whatever it still does is ignored.
struct Computation {
    GraphCore *core = nullptr;
    NodeBase *node = nullptr;
    bool alive = true;
    bool isRetry = false;
    bool starting = true;   // still inside the synchronous part of the body
    bool finished = false;  // a result (data or failure) was delivered
    std::vector<std::function<void()>> onDispose;
    std::vector<std::shared_ptr<void>> keepAlive;  // listen() subscriptions made by the body
};

// A coroutine waiting for a cell's next settled value.
struct Waiter {
    std::coroutine_handle<> handle;
    std::exception_ptr error;
    bool settled = false;
    std::function<void()> capture;  // copies the data into the waiter when settled with data
};

struct Listener {
    std::function<void(const void *prev, const void *next)> callback;
    bool active = true;
};

// Identity of a node: the cell (or family) object's address, plus the family argument when there is one.
struct ArgBase {
    virtual ~ArgBase() = default;
    virtual bool equals(const ArgBase &other) const = 0;
};

template <typename A>
struct Arg final : ArgBase {
    explicit Arg(A v) : value(std::move(v)) {}
    bool equals(const ArgBase &other) const override {
        auto *o = dynamic_cast<const Arg<A> *>(&other);
        return o && o->value == value;
    }
    A value;
};

class NodeBase {
public:
    enum class Freshness { clean, check, dirty };

    NodeBase(GraphCore &core, const void *identity, std::shared_ptr<ArgBase> arg, bool autoDispose)
        : m_core(core), m_identity(identity), m_arg(std::move(arg)), m_autoDispose(autoDispose) {}
    virtual ~NodeBase() = default;
    NodeBase(const NodeBase &) = delete;
    NodeBase &operator=(const NodeBase &) = delete;

    const void *identity() const { return m_identity; }
    const ArgBase *arg() const { return m_arg.get(); }
    bool autoDispose() const { return m_autoDispose; }
    bool hasValue() const { return m_hasValue; }
    // A cell awaiting this one's future counts: it must hear when this one starts over.
    bool isObserved() const { return !m_dependents.empty() || !m_futureDependents.empty() || !m_listeners.empty(); }

protected:
    friend class GraphCore;
    friend class qm::graph::Ref;

    // Runs the body for a new computation; calls settle…() when a value is ready.
    virtual void compute(const std::shared_ptr<Computation> &computation) = 0;
    // Sync cells store the failure and rethrow it on read; async cells turn it into an error value, or into
    // loading that carries the error while a retry is pending.
    virtual void storeFailure(const Computation &computation, std::exception_ptr error, bool retrying) = 0;
    // Called for every waiter when the node settles with data.
    virtual void fillWaiter(Waiter &waiter) = 0;

    // Value bookkeeping for typed subclasses.
    void valueChanged(const void *prev, const void *next, bool newFuture);
    void settleWaiters(std::exception_ptr error);

    GraphCore &m_core;
    bool m_hasValue = false;

private:
    const void *m_identity;
    std::shared_ptr<ArgBase> m_arg;
    bool m_autoDispose;

    Freshness m_freshness = Freshness::dirty;
    bool m_computing = false;
    bool m_disposed = false;
    std::shared_ptr<Computation> m_computation;
    std::vector<NodeBase *> m_dependencies;        // watched by the current computation
    std::vector<NodeBase *> m_futureDependencies;  // future watched by the current computation
    std::vector<NodeBase *> m_dependents;
    std::vector<NodeBase *> m_futureDependents;
    std::vector<std::shared_ptr<Listener>> m_listeners;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
    int m_retryCount = 0;  // attempt number of the next failure, when it comes from a retry
    std::unique_ptr<QTimer> m_retryTimer;
    bool m_disposeCheckPending = false;
};

// Cleanup work that disposal started and that runs on after it (closing connections): counted, so that a
// shutdown can wait for it.
struct Cleanups {
    int running = 0;
    std::vector<std::coroutine_handle<>> waiters;
    void finishOne();
};

// Owns every node of one graph and runs the refresh. Lives as long as the Graph.
class GraphCore : public std::enable_shared_from_this<GraphCore> {
public:
    GraphCore(Graph &owner, QObject *context, RetryRule retry);
    ~GraphCore();
    GraphCore(const GraphCore &) = delete;
    GraphCore &operator=(const GraphCore &) = delete;

    Graph &owner() const { return m_owner; }
    // Disposes every node: on-dispose callbacks run, pending waits fail, late results are dropped.
    void disposeAll();

    NodeBase *find(const void *identity, const ArgBase *arg) const;
    NodeBase *adopt(std::unique_ptr<NodeBase> node);

    // Brings a node up to date (computing it if it never was or became stale). A body asking for a node that is
    // being computed has come back to it through its own dependencies: a StateError. Code outside any body
    // (a listener called during the computation) gets the previous value instead.
    enum class Asker { outside, body };
    void ensureFresh(NodeBase &node, Asker asker = Asker::outside);
    void invalidate(NodeBase &node);
    void addDependency(Computation &computation, NodeBase &dependency, bool future);
    std::shared_ptr<Listener> addListener(NodeBase &node, std::function<void(const void *, const void *)> cb);
    void removeListener(NodeBase &node, const std::shared_ptr<Listener> &listener);
    std::shared_ptr<Waiter> addWaiter(NodeBase &node);

    // Called by typed nodes when a computation failed: applies the retry rule.
    void failed(const std::shared_ptr<Computation> &computation, std::exception_ptr error);

    // Starts a batch: refreshes run when the outermost batch ends.
    void beginBatch() { ++m_batchDepth; }
    void endBatch();

    bool disposed() const { return m_disposed; }
    // An auto-disposing node that was only read or awaited is discarded on a later turn unless something
    // watches, listens to or waits for it by then.
    void scheduleDisposeCheck(NodeBase &node);
    // Starts cleanup work of a discarded computation; errors are logged.
    void startCleanup(const std::function<QCoro::Task<>()> &cleanup);
    const std::shared_ptr<Cleanups> &cleanups() const { return m_cleanups; }
    void setOverride(const void *identity, std::any replacement) { m_overrides[identity] = std::move(replacement); }
    const std::any *overrideFor(const void *identity) const {
        auto it = m_overrides.find(identity);
        return it == m_overrides.end() ? nullptr : &it->second;
    }
    QObject *context() const { return m_context; }

    void markDependentsChanged(NodeBase &node, bool newFuture);
    void postResume(const std::shared_ptr<Waiter> &waiter);

private:
    void recompute(NodeBase &node, bool isRetry);
    void discardComputation(NodeBase &node);
    void markCheck(NodeBase &node);
    void markDirty(NodeBase &node);
    void flush();
    void runDisposeChecks();
    void failOutsideComputation(NodeBase &node, std::exception_ptr error);
    void disposeNode(NodeBase &node);
    void scheduleRetry(NodeBase &node, std::chrono::milliseconds delay, int nextAttempt);

    Graph &m_owner;
    QObject *m_context;
    RetryRule m_retry;
    std::map<const void *, std::any> m_overrides;
    std::vector<std::unique_ptr<NodeBase>> m_nodes;
    std::vector<NodeBase *> m_pending;
    // One timer for every pending dispose check, owned here: disposal stops it, so a check never reaches a
    // freed node.
    std::vector<NodeBase *> m_disposeChecks;
    QTimer m_disposeTimer;
    std::shared_ptr<Cleanups> m_cleanups = std::make_shared<Cleanups>();
    int m_batchDepth = 0;
    bool m_flushing = false;
    bool m_disposed = false;
};

// Keeps a batch open for the scope: mutations inside are refreshed together at its end.
class Batch {
public:
    explicit Batch(GraphCore &core) : m_core(core) { m_core.beginBatch(); }
    ~Batch() { m_core.endBatch(); }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    GraphCore &m_core;
};

}  // namespace detail
}  // namespace qm::graph
