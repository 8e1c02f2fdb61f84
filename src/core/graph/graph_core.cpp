/*
 * GraphCore keeps every node and drives the refresh. A change marks direct dependents dirty and
 * everything further downstream check, queues them in m_pending, and flush recomputes only the
 * observed ones through ensureFresh, which first brings a check node's dependencies up to date.
 * Batches hold the flush back until the outermost batch ends. Failures go through the retry rule:
 * either a timed recompute or settling the waiters with the error. Auto-disposing nodes that lose
 * their last observer are removed on a later event-loop turn by one zero-interval timer, and
 * cleanup tasks started by disposal are counted in Cleanups so that shutdown can wait for them.
 */
#include "core/graph/graph_core.h"

#include "core/async/spawn.h"
#include "core/errors/errors.h"

#include <QCoreApplication>

#include <algorithm>

namespace qm::graph::detail {

namespace {

// Removes only the first match; addUnique never adds an edge twice, so one erase drops the whole
// edge.
template <typename T>
void eraseOne(std::vector<T> &list, const T &item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) {
        list.erase(it);
    }
}

template <typename T>
void addUnique(std::vector<T> &list, const T &item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

// Nodes whose computation has already set its new value and is now telling its dependents and listeners. A body
// that reaches such a node through a listener reads that value: it is no cycle.
std::vector<const NodeBase *> g_announcing;

// A scope guard that pushes on construction and pops on destruction, so the stack follows nested
// valueChanged calls even when a listener throws.
struct Announcing {
    explicit Announcing(const NodeBase *node) { g_announcing.push_back(node); }
    ~Announcing() { g_announcing.pop_back(); }
    Announcing(const Announcing &) = delete;
    Announcing &operator=(const Announcing &) = delete;
};

bool announcing(const NodeBase &node) {
    return std::find(g_announcing.begin(), g_announcing.end(), &node) != g_announcing.end();
}

}  // namespace

// m_hasValue is set first, so that a listener reaching this node again through ensureFresh gets
// the value instead of a cycle error.
void NodeBase::valueChanged(const void *prev, const void *next, bool newFuture) {
    m_hasValue = true;
    const Announcing announcingThis(this);
    // Dependents are marked before listeners run, so that a listener reading them pulls fresh values.
    m_core.markDependentsChanged(*this, newFuture);
    // With a null next, dependents are still marked but listeners are not called.
    if (next) {
        // Copied, so that a listener adding or removing listeners cannot break the iteration; one
        // removed meanwhile is skipped through its active flag.
        const auto listeners = m_listeners;
        for (const auto &listener : listeners) {
            if (listener->active) {
                listener->callback(prev, next);
            }
        }
    }
}

// The list is moved out first, so that a waiter registering again lands in a fresh list. Each
// waiter is only flagged here and resumed later through postResume. Losing its waiters may leave
// an auto-disposing node unobserved, hence the dispose check.
void NodeBase::settleWaiters(std::exception_ptr error) {
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    if (!waiters.empty()) {
        m_core.scheduleDisposeCheck(*this);
    }
    for (auto &waiter : waiters) {
        // An error takes precedence; capture copies the value only when the node settles with
        // data.
        if (error) {
            waiter->error = error;
        } else if (waiter->capture) {
            waiter->capture();
        }
        waiter->settled = true;
        m_core.postResume(waiter);
    }
}

// Only the finisher that brings the count to zero resumes the shutdown coroutines, each queued on
// the application object rather than resumed inline.
void Cleanups::finishOne() {
    if (--running > 0) {
        return;
    }
    auto resumed = std::move(waiters);
    waiters.clear();
    for (auto handle : resumed) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
}

namespace {

// Done's destructor runs when the frame ends, whether the cleanup returns or throws, so the count
// that startCleanup raised goes back down.
QCoro::Task<> runCleanup(std::shared_ptr<Cleanups> cleanups, std::function<QCoro::Task<>()> cleanup) {
    struct Done {
        Cleanups &cleanups;
        ~Done() { cleanups.finishOne(); }
    } done{*cleanups};
    co_await cleanup();
}

}  // namespace

// A single-shot timer with zero interval fires on a later event-loop turn and collects every
// dispose check scheduled before then.
GraphCore::GraphCore(Graph &owner, QObject *context, RetryRule retry)
    : m_owner(owner), m_context(context), m_retry(std::move(retry)) {
    m_disposeTimer.setSingleShot(true);
    m_disposeTimer.setInterval(0);
    QObject::connect(&m_disposeTimer, &QTimer::timeout, [this] { runDisposeChecks(); });
}

GraphCore::~GraphCore() {
    disposeAll();
}

// The count is raised before spawning, so that a shutdown checking right afterwards sees the task
// as running even if it has not started yet.
void GraphCore::startCleanup(const std::function<QCoro::Task<>()> &cleanup) {
    ++m_cleanups->running;
    core::spawn(runCleanup(m_cleanups, cleanup), QStringLiteral("Graph"), QStringLiteral("Cleanup"));
}

// m_disposed makes this run only once. Pending refreshes and dispose checks are dropped first, so
// nothing recomputes or frees a node during teardown.
void GraphCore::disposeAll() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    m_pending.clear();
    m_disposeTimer.stop();
    m_disposeChecks.clear();
    // Later nodes may depend on earlier ones: dispose in reverse order of creation.
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        NodeBase &node = **it;
        // Destroying the timer cancels a scheduled retry, whose slot captures the node by
        // reference.
        node.m_retryTimer.reset();
        node.m_disposed = true;
        discardComputation(node);
        node.settleWaiters(std::make_exception_ptr(core::StateError(QStringLiteral("The state graph was disposed"))));
        // Listeners are deactivated as well as removed: Subscription objects may still hold them
        // and later call removeListener, which returns early once the graph is disposed.
        for (auto &listener : node.m_listeners) {
            listener->active = false;
        }
        node.m_listeners.clear();
    }
    m_nodes.clear();
}

// A linear scan that matches identity first, then argument: a plain cell matches only a node
// without an argument, and a family member only a node whose Arg compares equal. Example: family F
// with argument 3 matches (F, 3) but not (F, 4) or (F, none).
NodeBase *GraphCore::find(const void *identity, const ArgBase *arg) const {
    for (const auto &node : m_nodes) {
        if (node->identity() != identity) {
            continue;
        }
        if (!arg && !node->arg()) {
            return node.get();
        }
        if (arg && node->arg() && arg->equals(*node->arg())) {
            return node.get();
        }
    }
    return nullptr;
}

// Appending keeps m_nodes in creation order, which disposeAll relies on when it tears down in
// reverse.
NodeBase *GraphCore::adopt(std::unique_ptr<NodeBase> node) {
    if (m_disposed) {
        throw core::StateError(QStringLiteral("The state graph was disposed"));
    }
    m_nodes.push_back(std::move(node));
    return m_nodes.back().get();
}

// A computing node reached again comes either from a cycle or from a listener during its own
// announcement; only a node that has a value, asked from outside or while announcing, hands back
// its previous value.
void GraphCore::ensureFresh(NodeBase &node, Asker asker) {
    if (node.m_disposed) {
        throw core::StateError(QStringLiteral("Cell disposed"));
    }
    if (node.m_computing) {
        if (!node.m_hasValue || (asker == Asker::body && !announcing(node))) {
            throw core::StateError(QStringLiteral("A cell depends on itself"));
        }
        return;
    }
    if (node.m_freshness == NodeBase::Freshness::clean) {
        return;
    }
    // Example: A watches B and C. If refreshing B marks A dirty, the loop stops and A recomputes;
    // if neither changes, A goes back to clean without running its body.
    if (node.m_freshness == NodeBase::Freshness::check) {
        // Bring the dependencies up to date first; a dependency that changes marks this node dirty.
        auto dependencies = node.m_dependencies;
        dependencies.insert(dependencies.end(), node.m_futureDependencies.begin(), node.m_futureDependencies.end());
        for (NodeBase *dependency : dependencies) {
            ensureFresh(*dependency);
            if (node.m_freshness == NodeBase::Freshness::dirty) {
                break;
            }
        }
        if (node.m_freshness == NodeBase::Freshness::check) {
            node.m_freshness = NodeBase::Freshness::clean;
            return;
        }
    }
    recompute(node, false);
}

// The batch collects the dependents marked while the body runs and refreshes them together when it
// returns. Freshness is set to clean before compute, so that a body invalidating itself marks it
// dirty again. If the body throws, the flags are reset and the exception goes on to the caller.
void GraphCore::recompute(NodeBase &node, bool isRetry) {
    Batch batch(*this);
    // A retry run was started by the retry timer itself; any other run cancels a pending retry.
    if (!isRetry) {
        node.m_retryTimer.reset();
    }
    discardComputation(node);
    auto computation = std::make_shared<Computation>();
    computation->core = this;
    computation->node = &node;
    computation->isRetry = isRetry;
    node.m_computation = computation;
    node.m_freshness = NodeBase::Freshness::clean;
    node.m_computing = true;
    try {
        node.compute(computation);
    } catch (...) {
        node.m_computing = false;
        computation->starting = false;
        throw;
    }
    node.m_computing = false;
    computation->starting = false;
}

// The run is marked dead before its callbacks run, so late results are ignored and late
// addDependency calls are rejected. The body's listen subscriptions are dropped before the
// on-dispose callbacks. Each dependency losing this dependent gets a deferred dispose check.
void GraphCore::discardComputation(NodeBase &node) {
    if (auto computation = std::move(node.m_computation)) {
        computation->alive = false;
        auto callbacks = std::move(computation->onDispose);
        computation->onDispose.clear();
        auto subscriptions = std::move(computation->keepAlive);
        computation->keepAlive.clear();
        subscriptions.clear();
        for (auto &callback : callbacks) {
            callback();
        }
    }
    for (NodeBase *dependency : node.m_dependencies) {
        eraseOne(dependency->m_dependents, &node);
        scheduleDisposeCheck(*dependency);
    }
    for (NodeBase *dependency : node.m_futureDependencies) {
        eraseOne(dependency->m_futureDependents, &node);
        scheduleDisposeCheck(*dependency);
    }
    node.m_dependencies.clear();
    node.m_futureDependencies.clear();
}

// A computing node is not discarded, because its running body still owns the computation; it is
// only queued as dirty so that it runs again.
void GraphCore::invalidate(NodeBase &node) {
    if (node.m_disposed) {
        return;
    }
    Batch batch(*this);
    node.m_retryTimer.reset();
    if (node.m_computing) {
        // A body invalidating itself: run again once this computation returns.
        node.m_freshness = NodeBase::Freshness::dirty;
        m_pending.push_back(&node);
        return;
    }
    discardComputation(node);
    node.m_freshness = NodeBase::Freshness::dirty;
    m_pending.push_back(&node);
}

// Rejects a discarded run and a direct self-dependency; longer cycles are caught by ensureFresh.
// Normal and future edges are kept apart because future dependents are notified only when a new
// future starts.
void GraphCore::addDependency(Computation &computation, NodeBase &dependency, bool future) {
    if (!computation.alive) {
        throw core::StateError(QStringLiteral("Cell disposed"));
    }
    NodeBase &node = *computation.node;
    if (&node == &dependency) {
        throw core::StateError(QStringLiteral("A cell depends on itself"));
    }
    if (future) {
        addUnique(node.m_futureDependencies, &dependency);
        addUnique(dependency.m_futureDependents, &node);
    } else {
        addUnique(node.m_dependencies, &dependency);
        addUnique(dependency.m_dependents, &node);
    }
}

std::shared_ptr<Listener> GraphCore::addListener(NodeBase &node, std::function<void(const void *, const void *)> cb) {
    auto listener = std::make_shared<Listener>();
    listener->callback = std::move(cb);
    node.m_listeners.push_back(listener);
    return listener;
}

// Deactivating first makes a listener copy being iterated in valueChanged skip it. After
// disposeAll the node has been freed, so it is not touched.
void GraphCore::removeListener(NodeBase &node, const std::shared_ptr<Listener> &listener) {
    listener->active = false;
    if (m_disposed) {
        return;
    }
    eraseOne(node.m_listeners, listener);
    scheduleDisposeCheck(node);
}

std::shared_ptr<Waiter> GraphCore::addWaiter(NodeBase &node) {
    auto waiter = std::make_shared<Waiter>();
    node.m_waiters.push_back(waiter);
    return waiter;
}

// Only the first outcome of a live run counts. The attempt is 0 for an ordinary run and
// m_retryCount for a retry. Example: a rule that gives 100 ms for attempts below 2 yields retries
// numbered 1 and 2; retry 2 failing gets nullopt and settles the waiters with the error.
void GraphCore::failed(const std::shared_ptr<Computation> &computation, std::exception_ptr error) {
    if (!computation->alive || computation->finished) {
        return;
    }
    computation->finished = true;
    NodeBase &node = *computation->node;
    const int attempt = computation->isRetry ? node.m_retryCount : 0;
    const auto delay = m_retry ? m_retry(attempt, error) : std::nullopt;
    Batch batch(*this);
    // While a retry is scheduled, waiters stay pending and settle with a later outcome.
    node.storeFailure(*computation, error, delay.has_value());
    if (delay) {
        scheduleRetry(node, *delay, attempt + 1);
    } else {
        node.settleWaiters(error);
    }
}

// Assigning m_retryTimer destroys any earlier timer along with its pending timeout. Using
// m_context as the connection context ties the slot to the graph's QObject. The timer is released
// and deleted later rather than destroyed inside its own timeout.
void GraphCore::scheduleRetry(NodeBase &node, std::chrono::milliseconds delay, int nextAttempt) {
    node.m_retryCount = nextAttempt;
    node.m_retryTimer = std::make_unique<QTimer>();
    node.m_retryTimer->setSingleShot(true);
    QObject::connect(node.m_retryTimer.get(), &QTimer::timeout, m_context, [this, &node] {
        // The timer is owned by the node: a disposed node never gets here.
        node.m_retryTimer.release()->deleteLater();
        recompute(node, true);
    });
    node.m_retryTimer->start(delay);
}

// The flush happens here only outside any batch; otherwise the end of the outermost batch runs it.
void GraphCore::markDependentsChanged(NodeBase &node, bool newFuture) {
    for (NodeBase *dependent : node.m_dependents) {
        markDirty(*dependent);
    }
    if (newFuture) {
        for (NodeBase *dependent : node.m_futureDependents) {
            markDirty(*dependent);
        }
    }
    if (m_batchDepth == 0) {
        flush();
    }
}

// Direct dependents become dirty and everything further downstream only check, so a refresh can
// stop where nothing changed. Example: B watches A and C watches B; when A changes, B becomes
// dirty and C check, and C recomputes only if refreshing B marks it dirty.
void GraphCore::markDirty(NodeBase &node) {
    if (node.m_freshness == NodeBase::Freshness::dirty) {
        return;
    }
    node.m_freshness = NodeBase::Freshness::dirty;
    m_pending.push_back(&node);
    for (NodeBase *dependent : node.m_dependents) {
        markCheck(*dependent);
    }
    for (NodeBase *dependent : node.m_futureDependents) {
        markCheck(*dependent);
    }
}

// Stops at a node that is already check or dirty, so shared downstream nodes in a diamond are
// walked only once.
void GraphCore::markCheck(NodeBase &node) {
    if (node.m_freshness != NodeBase::Freshness::clean) {
        return;
    }
    node.m_freshness = NodeBase::Freshness::check;
    m_pending.push_back(&node);
    for (NodeBase *dependent : node.m_dependents) {
        markCheck(*dependent);
    }
    for (NodeBase *dependent : node.m_futureDependents) {
        markCheck(*dependent);
    }
}

void GraphCore::endBatch() {
    if (--m_batchDepth == 0) {
        flush();
    }
}

// m_flushing blocks reentry. Marks made during a recompute go into the fresh m_pending, and the
// outer loop takes them up in its next round. The raised batch depth keeps nested
// markDependentsChanged calls from flushing recursively.
void GraphCore::flush() {
    if (m_flushing || m_disposed) {
        return;
    }
    m_flushing = true;
    // Observed stale nodes are recomputed at once; unobserved ones wait for their next read.
    while (!m_pending.empty() && !m_disposed) {
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (NodeBase *node : pending) {
            if (m_disposed) {
                break;
            }
            // Unobserved nodes stay stale until their next read; a clean one was already refreshed
            // as a dependency of an earlier entry.
            if (node->m_disposed || node->m_freshness == NodeBase::Freshness::clean || !node->isObserved()) {
                continue;
            }
            ++m_batchDepth;
            try {
                ensureFresh(*node);
            } catch (...) {
                // Failures are values of the cells; graph misuse (a cycle) ends up here and becomes this cell's
                // failure, so that whoever watches it hears of it.
                failOutsideComputation(*node, std::current_exception());
            }
            --m_batchDepth;
        }
    }
    m_flushing = false;
}

// Creates a new computation already past its synchronous start, so that failed applies the retry
// rule and stores the error as it would for a throwing body. A computing node is skipped, because
// its running body delivers its own outcome.
void GraphCore::failOutsideComputation(NodeBase &node, std::exception_ptr error) {
    if (node.m_disposed || node.m_computing) {
        return;
    }
    discardComputation(node);
    auto computation = std::make_shared<Computation>();
    computation->core = this;
    computation->node = &node;
    computation->starting = false;
    node.m_computation = computation;
    node.m_freshness = NodeBase::Freshness::clean;
    failed(computation, std::move(error));
}

// The pending flag keeps a node in m_disposeChecks at most once until it is checked.
void GraphCore::scheduleDisposeCheck(NodeBase &node) {
    if (!node.autoDispose() || node.m_disposeCheckPending || node.m_disposed || m_disposed) {
        return;
    }
    node.m_disposeCheckPending = true;
    m_disposeChecks.push_back(&node);
    // Deferred, so that a dependent recomputing (dropping and re-adding its edges) keeps the instance.
    if (!m_disposeTimer.isActive()) {
        m_disposeTimer.start();
    }
}

// A node is disposed only if by now it has no dependents, listeners or waiters; otherwise it
// stays, and its flag is cleared so it can be checked again later.
void GraphCore::runDisposeChecks() {
    // Checks that disposing one node schedules (its dependencies) run on a later turn, like every other.
    auto checks = std::move(m_disposeChecks);
    m_disposeChecks.clear();
    for (NodeBase *node : checks) {
        if (m_disposed) {
            return;
        }
        node->m_disposeCheckPending = false;
        if (!node->isObserved() && node->m_waiters.empty()) {
            disposeNode(*node);
        }
    }
}

// Removing the node from the check and pending queues before erasing it keeps those raw-pointer
// lists from dangling. Its dependencies get dispose checks through discardComputation, so an
// unused chain unwinds one turn at a time.
void GraphCore::disposeNode(NodeBase &node) {
    eraseOne(m_disposeChecks, &node);
    node.m_retryTimer.reset();
    node.m_disposed = true;
    discardComputation(node);
    node.settleWaiters(std::make_exception_ptr(core::StateError(QStringLiteral("Cell disposed"))));
    eraseOne(m_pending, &node);
    auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const auto &n) { return n.get() == &node; });
    if (it != m_nodes.end()) {
        m_nodes.erase(it);
    }
}

// Nothing is resumed when no application object exists or when the waiter has no handle.
void GraphCore::postResume(const std::shared_ptr<Waiter> &waiter) {
    // Resumed on a later turn of the event loop, never inside a refresh; qApp outlives every graph.
    QObject *target = QCoreApplication::instance();
    if (!target || !waiter->handle) {
        return;
    }
    QMetaObject::invokeMethod(
        target, [waiter] { waiter->handle.resume(); }, Qt::QueuedConnection);
}

}  // namespace qm::graph::detail
