/*
 * Tests the reactive cell graph. Cells are declared once at namespace scope, while each Graph
 * keeps its own values for them, so every test resets the global run counters it checks and
 * creates a fresh Graph. Plain cells and controllers are driven through read, listen, controller
 * and invalidate. Asynchronous bodies stop at a Gate that the test opens by hand, which fixes when
 * each suspended body continues and whether it fails. Several tests pump the Qt event loop,
 * through processEvents or test::waitUntil, because dispose checks and some completions happen
 * only on a later turn.
 */
#include "core/graph/graph.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <vector>

using namespace qm;
using namespace qm::graph;
using namespace std::chrono_literals;

namespace {

// A hand-opened gate: bodies wait on it, the test decides when (and how) each waiting body continues.
class Gate {
public:
    // Always suspends and queues the handle in its gate. A body resumed by open(true) throws
    // IoError here, because await_resume runs inside that h.resume() call.
    struct Awaiter {
        Gate *gate;
        bool await_ready() const noexcept { return false; }
        // The handle is only stored here; nothing resumes it until the test calls open().
        void await_suspend(std::coroutine_handle<> h) { gate->m_waiting.push_back(h); }
        void await_resume() const {
            if (gate->m_failNext) {
                throw core::IoError(QStringLiteral("gate failed"));
            }
        }
    };
    // Each call makes a fresh awaiter, so one gate can hold any number of waiting bodies.
    Awaiter wait() { return Awaiter{this}; }
    size_t waiting() const { return m_waiting.size(); }
    // Resumes the oldest (or newest) waiting body.
    void open(bool fail = false, bool newest = false) {
        // ASSERT_* in a void function returns at once on failure, so an empty queue is never
        // popped.
        ASSERT_FALSE(m_waiting.empty());
        // push_back adds to the back, so front() is the body that has waited longest and back() is
        // the latest.
        auto h = newest ? m_waiting.back() : m_waiting.front();
        if (newest) {
            m_waiting.pop_back();
        } else {
            m_waiting.pop_front();
        }
        // The flag is set only for this one synchronous resume and cleared right after it, so
        // bodies resumed later pass unless their own open() asks for a failure.
        m_failNext = fail;
        h.resume();
        m_failNext = false;
    }

private:
    // Handles in the order they suspended; the gate does not own or destroy them.
    std::deque<std::coroutine_handle<>> m_waiting;
    bool m_failNext = false;
};

// Test cells are process-wide like the application's; their state lives in each test's graph.
int counterBuilds = 0;

// Starts at 0. counterBuilds lets a test tell a rebuild apart from a plain setState.
class CounterController : public Controller<int> {
public:
    int build(Ref) override {
        ++counterBuilds;
        return 0;
    }
    void increment() { setState(state() + 1); }
};
// One cell object for the whole process; its controller and value exist separately inside each
// Graph.
inline const ControllerCell<CounterController> counterCell;

int doubledRuns = 0;
// watch() records the counter as an input, so a counter change marks this cell stale. For example,
// counter 1 gives 2.
inline const StateCell<int> doubledCell{[](Ref ref) {
    ++doubledRuns;
    return 2 * ref.watch(counterCell);
}};

// Diamond: counter -> (plusOne, timesTen) -> sum
int sumRuns = 0;
// Counter 1 gives plusOne 2 and timesTen 10, so sum is 12.
inline const StateCell<int> plusOneCell{[](Ref ref) { return ref.watch(counterCell) + 1; }};
inline const StateCell<int> timesTenCell{[](Ref ref) { return ref.watch(counterCell) * 10; }};
inline const StateCell<int> sumCell{[](Ref ref) {
    ++sumRuns;
    return ref.watch(plusOneCell) + ref.watch(timesTenCell);
}};

// Parity only changes every second increment: its dependents must not recompute in between.
int parityDependentRuns = 0;
// Counter 1 and counter 3 both give false, so setting 3 after 1 leaves the value equal.
inline const StateCell<bool> parityCell{[](Ref ref) { return ref.watch(counterCell) % 2 == 0; }};
inline const StateCell<QString> parityTextCell{[](Ref ref) {
    ++parityDependentRuns;
    return ref.watch(parityCell) ? QStringLiteral("even") : QStringLiteral("odd");
}};

TEST(StateGraphTest, StateCellsComputeLazilyAndFollowWhatTheyWatch) {
    Graph graph;
    counterBuilds = 0;
    doubledRuns = 0;
    // Before the first read, this graph has no node for the cell; exists() does not create one.
    EXPECT_FALSE(graph.exists(doubledCell));
    // The first read builds the counter controller (state 0) and computes 2 * 0.
    EXPECT_EQ(graph.read(doubledCell), 0);
    EXPECT_EQ(graph.read(doubledCell), 0);
    EXPECT_EQ(doubledRuns, 1) << "a read value is kept";
    auto &controller = graph.controller(counterCell);
    // Changing 0 to 1 marks doubledCell stale; it recomputes on the next read.
    controller.increment();
    EXPECT_EQ(&controller, &graph.controller(counterCell)) << "the controller object never changes";
    EXPECT_EQ(graph.read(doubledCell), 2);
    EXPECT_EQ(counterBuilds, 1) << "setting a controller's value does not build it again";
}

TEST(StateGraphTest, DiamondRecomputesOnceWithConsistentInputs) {
    Graph graph;
    sumRuns = 0;
    std::vector<std::pair<std::optional<int>, int>> seen;
    // Listening computes sum once. Counter 0 gives 1 + 0 = 1, which becomes prev in the first
    // notification.
    auto sub = graph.listen(sumCell, [&](std::optional<int> prev, int next) { seen.emplace_back(prev, next); });
    EXPECT_EQ(sumRuns, 1);
    graph.controller(counterCell).increment();
    graph.controller(counterCell).increment();
    // One notification per increment, even though both inputs of sum changed each time.
    ASSERT_EQ(seen.size(), 2u);
    // counter 1: 2 + 10 = 12; counter 2: 3 + 20 = 23. A glitch would show 2 + 0 or 3 + 10 in between.
    EXPECT_EQ(seen[0], std::make_pair(std::optional<int>(1), 12));
    EXPECT_EQ(seen[1], std::make_pair(std::optional<int>(12), 23));
    // One run from listen plus exactly one per increment, so the diamond never runs sum twice for
    // one change.
    EXPECT_EQ(sumRuns, 3);
}

TEST(StateGraphTest, EqualPlainValuesStopPropagation) {
    Graph graph;
    parityDependentRuns = 0;
    int notifications = 0;
    // Listening computes "even" for counter 0: one run, no notification.
    auto sub = graph.listen(parityTextCell, [&](auto, const QString &) { ++notifications; });
    auto &counter = graph.controller(counterCell);
    counter.increment();  // odd
    counter.setState(3);  // still odd: parity unchanged, its dependent stays
    counter.increment();  // even
    // The initial run plus the runs for 1 and 4. The setState(3) recomputed parity to an equal
    // value, so the text cell was skipped.
    EXPECT_EQ(parityDependentRuns, 3);
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(graph.read(parityTextCell), QStringLiteral("even"));
}

TEST(StateGraphTest, ListenFiresImmediatelyOnRequestAndStopsWithItsSubscription) {
    Graph graph;
    std::vector<int> seen;
    // The third argument makes the listener fire at once with an empty prev, which gives the 0 in
    // seen.
    auto sub = graph.listen(
        doubledCell,
        [&](std::optional<int> prev, int next) {
            EXPECT_EQ(prev.has_value(), !seen.empty());
            seen.push_back(next);
        },
        true);
    graph.controller(counterCell).increment();
    // After reset, this listener hears nothing more. The cell still recomputes on read, which
    // gives 4 below.
    sub.reset();
    graph.controller(counterCell).increment();
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));
    EXPECT_EQ(graph.read(doubledCell), 4);

    // A subscription dropped after its graph is gone does nothing.
    auto late = std::make_unique<Graph>();
    // Destroying the graph first, then the subscription, must not touch the freed graph.
    auto survivor = late->listen(doubledCell, [](auto, int) {});
    late.reset();
    survivor.reset();
}

// The active account rule: a controller whose build watches another cell, with explicit replacement.
class ActiveController : public Controller<std::optional<QString>> {
public:
    // Watching the counter makes any counter change rebuild the controller and drop a value set
    // with set(). Counter 1 gives "only"; every other count gives nullopt.
    std::optional<QString> build(Ref ref) override {
        const int n = ref.watch(counterCell);
        return n == 1 ? std::optional<QString>(QStringLiteral("only")) : std::nullopt;
    }
    void set(std::optional<QString> v) { setState(std::move(v)); }
};
inline const ControllerCell<ActiveController> activeCell;

TEST(StateGraphTest, ControllerRebuildsWhenWatchedCellChangesAndKeepsExplicitValueUntilThen) {
    Graph graph;
    std::vector<std::optional<QString>> seen;
    auto sub = graph.listen(activeCell, [&](auto, const std::optional<QString> &v) { seen.push_back(v); });
    // Setting 1 rebuilds the controller, so the rule gives "only".
    graph.controller(counterCell).setState(1);
    EXPECT_EQ(graph.read(activeCell), QStringLiteral("only"));
    {
        // Both changes in one batch: the controller is rebuilt before the explicit value is set.
        detail::Batch batch(graph.core());
        graph.controller(counterCell).setState(2);
        graph.controller(activeCell).set(QStringLiteral("second"));
    }
    EXPECT_EQ(graph.read(activeCell), QStringLiteral("second"));
    // Counter 3 rebuilds the controller; the rule gives nullopt and replaces "second".
    graph.controller(counterCell).setState(3);
    EXPECT_EQ(graph.read(activeCell), std::nullopt) << "any later change brings back the rule";
}

// Families and auto-dispose.
int familyBuilds = 0;
std::vector<QString> disposedArgs;
// One instance per argument. Its onDispose records that argument each time the instance is
// disposed or recomputed.
inline const StateCellFamily<QString, QString> greetingFamily{[](Ref ref, QString name) {
    ++familyBuilds;
    ref.onDispose([name] { disposedArgs.push_back(name); });
    return QStringLiteral("hi ") + name;
}};
// Same shape as greetingFamily, but an instance goes away once nothing listens to it, reads it or
// awaits it.
inline const StateCellFamily<QString, QString> ephemeralFamily{
    [](Ref ref, QString name) {
        ++familyBuilds;
        ref.onDispose([name] { disposedArgs.push_back(name); });
        return name.toUpper();
    },
    CellOptions{.autoDispose = true}};

TEST(StateGraphTest, FamiliesHaveOneInstancePerEqualArgument) {
    Graph graph;
    familyBuilds = 0;
    EXPECT_EQ(graph.read(greetingFamily(QStringLiteral("a"))), QStringLiteral("hi a"));
    // A separately built but equal string finds the same instance, so no new build happens.
    EXPECT_EQ(graph.read(greetingFamily(QString::fromLatin1("a"))), QStringLiteral("hi a"));
    EXPECT_EQ(graph.read(greetingFamily(QStringLiteral("b"))), QStringLiteral("hi b"));
    // Only "a" and "b" were built.
    EXPECT_EQ(familyBuilds, 2);
    EXPECT_TRUE(graph.exists(greetingFamily(QStringLiteral("a"))));
    EXPECT_FALSE(graph.exists(greetingFamily(QStringLiteral("c"))));
}

TEST(StateGraphTest, AutoDisposingInstanceGoesWhenLastListenerLeaves) {
    disposedArgs.clear();
    familyBuilds = 0;
    Graph graph;
    {
        auto sub = graph.listen(ephemeralFamily(QStringLiteral("x")), [](auto, const QString &) {});
        auto sub2 = graph.listen(ephemeralFamily(QStringLiteral("x")), [](auto, const QString &) {});
        // One of the two listeners goes. The dispose check runs on a later turn, and it finds sub2
        // still there.
        sub.reset();
        QCoreApplication::processEvents();
        EXPECT_TRUE(graph.exists(ephemeralFamily(QStringLiteral("x")))) << "one listener remains";
    }
    // Both listeners are gone now, so this turn disposes "x" and runs its onDispose.
    QCoreApplication::processEvents();
    EXPECT_FALSE(graph.exists(ephemeralFamily(QStringLiteral("x"))));
    EXPECT_EQ(disposedArgs, std::vector<QString>{QStringLiteral("x")});
    auto again = graph.listen(ephemeralFamily(QStringLiteral("x")), [](auto, const QString &) {});
    EXPECT_EQ(familyBuilds, 2) << "used again, it is computed anew";

    // A non-disposing family keeps its instance without listeners.
    {
        auto s = graph.listen(greetingFamily(QStringLiteral("kept")), [](auto, const QString &) {});
    }
    QCoreApplication::processEvents();
    // The family has no autoDispose, so the instance outlives its only listener.
    EXPECT_TRUE(graph.exists(greetingFamily(QStringLiteral("kept"))));
}

TEST(StateGraphTest, InvalidateRunsOnDisposeAndRecomputesObservedCellsAtOnce) {
    Graph graph;
    disposedArgs.clear();
    familyBuilds = 0;
    // Builds "w" (count 1) and keeps it observed.
    auto sub = graph.listen(greetingFamily(QStringLiteral("w")), [](auto, const QString &) {});
    // Builds "u" (count 2) with no listener.
    graph.read(greetingFamily(QStringLiteral("u")));  // unobserved
    // Disposes "w" and recomputes it right away because a listener exists (count 3).
    graph.invalidate(greetingFamily(QStringLiteral("w")));
    // Disposes "u" without recomputing it.
    graph.invalidate(greetingFamily(QStringLiteral("u")));
    EXPECT_EQ(disposedArgs, (std::vector<QString>{QStringLiteral("w"), QStringLiteral("u")}));
    EXPECT_EQ(familyBuilds, 3) << "the watched one at once, the other not yet";
    // The read recomputes "u" (count 4).
    graph.read(greetingFamily(QStringLiteral("u")));
    EXPECT_EQ(familyBuilds, 4);
    graph.dispose();
    // Disposing the graph runs onDispose once more for "w" and once more for "u", bringing the
    // list from 2 entries to 4.
    EXPECT_EQ(disposedArgs.size(), 4u) << "disposing the graph discards the remaining computations";
}

// Asynchronous cells.
Gate *currentGate = nullptr;
int fetchRuns = 0;
// Reads the counter before waiting, so each run's result is the counter at its start times 100.
inline const AsyncCell<int> fetchedCell{[](Ref ref) -> QCoro::Task<int> {
    ++fetchRuns;
    const int n = ref.watch(counterCell);
    co_await currentGate->wait();
    co_return n * 100;
}};
// future() suspends until fetchedCell has data and makes this cell depend on it.
inline const AsyncCell<int> plusFetchedCell{[](Ref ref) -> QCoro::Task<int> {
    const int base = co_await ref.future(fetchedCell);
    co_return base + 1;
}};

TEST(StateGraphTest, AsyncCellPassesThroughLoadingAndDropsStaleResults) {
    Gate gate;
    currentGate = &gate;
    Graph graph;
    std::vector<AsyncValue<int>> seen;
    auto sub = graph.listen(
        fetchedCell, [&](auto, const AsyncValue<int> &v) { seen.push_back(v); }, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].isLoading());
    gate.open();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(*seen[1].valueOrNull(), 0);

    // Two recomputations while the first still waits: the older result must lose.
    graph.controller(counterCell).setState(1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[2].isLoading());
    EXPECT_EQ(*seen[2].valueOrNull(), 0) << "loading carries the previous data";
    graph.controller(counterCell).setState(2);
    // The run for counter 1 and the run for counter 2 both wait; the second is newest.
    EXPECT_EQ(gate.waiting(), 2u);
    // The run for counter 2 finishes first with 200.
    gate.open(false, /*newest=*/true);
    EXPECT_EQ(*graph.read(fetchedCell).valueOrNull(), 200);
    // The run for counter 1 now returns 100. It is older than the current run, so it is dropped
    // and 200 stays.
    gate.open();  // the stale computation finishes late
    EXPECT_EQ(*graph.read(fetchedCell).valueOrNull(), 200);
    EXPECT_TRUE(graph.read(fetchedCell).hasData());
    currentGate = nullptr;
}

TEST(StateGraphTest, FutureWaitsForDataAndFollowsARestartedSource) {
    Gate gate;
    currentGate = &gate;
    Graph graph;
    auto sub = graph.listen(plusFetchedCell, [](auto, const AsyncValue<int> &) {});
    EXPECT_TRUE(graph.read(plusFetchedCell).isLoading());
    // fetchedCell gets 0. plusFetchedCell resumes after that, possibly on a later turn, hence the
    // wait.
    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return graph.read(plusFetchedCell).hasData(); }));
    EXPECT_EQ(*graph.read(plusFetchedCell).valueOrNull(), 1);

    // The counter change restarts fetchedCell, and the dependent goes back to loading until the
    // new data arrives.
    graph.controller(counterCell).setState(3);  // the source starts over: the dependent waits again
    EXPECT_TRUE(graph.read(plusFetchedCell).isLoading());
    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return graph.read(plusFetchedCell).hasData(); }));
    // The new source run gives 3 * 100 = 300, plus 1.
    EXPECT_EQ(*graph.read(plusFetchedCell).valueOrNull(), 301);

    // Outside any cell, future() gives the value or the cell's error.
    EXPECT_EQ(test::await(graph.future(fetchedCell)), 300);
    // The run for counter 4 waits at the gate, and the future follows this new run.
    graph.controller(counterCell).setState(4);
    auto pending = graph.future(fetchedCell);
    // The body throws IoError at the gate, and the future rethrows it.
    gate.open(/*fail=*/true);
    EXPECT_THROW(test::await(std::move(pending)), core::IoError);
    currentGate = nullptr;
}

// Retry rule.
struct Attempt {
    int attempt;
    QString type;
};
std::vector<Attempt> attempts;
int flakyFailuresLeft = 0;
int flakyRuns = 0;
// Fails while flakyFailuresLeft is above zero, using one failure per run, and reads the counter so
// an increment starts a fresh computation.
inline const AsyncCell<QString> flakyCell{[](Ref ref) -> QCoro::Task<QString> {
    ++flakyRuns;
    ref.watch(counterCell);
    if (flakyFailuresLeft > 0) {
        --flakyFailuresLeft;
        throw core::IoError(QStringLiteral("down"));
    }
    co_return QStringLiteral("up");
}};

// The rule is called after each failure with an attempt number counting from 0. Attempts 0 to 2
// get a 1 ms retry; from 3 on it gives up, so one computation runs at most 4 times.
GraphOptions recordingRetry() {
    GraphOptions options;
    options.retry = [](int attempt, const std::exception_ptr &e) -> std::optional<std::chrono::milliseconds> {
        attempts.push_back({attempt, core::errorTypeName(e)});
        if (attempt >= 3) {
            return std::nullopt;
        }
        return 1ms;
    };
    return options;
}

TEST(StateGraphTest, RetryRuleCountsAttemptsAndStartsAgainAfterAFreshComputation) {
    attempts.clear();
    flakyRuns = 0;
    // Ten planned failures is more than 4 runs, so every run fails and the rule gives up.
    flakyFailuresLeft = 10;
    Graph graph(recordingRetry());
    std::vector<AsyncValue<QString>> seen;
    auto sub = graph.listen(flakyCell, [&](auto, const AsyncValue<QString> &v) { seen.push_back(v); });
    ASSERT_TRUE(test::waitUntil([&] { return graph.read(flakyCell).hasError(); }));
    // Attempts 0, 1 and 2 were retried; attempt 3 returned nullopt.
    ASSERT_EQ(attempts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(attempts[i].attempt, i);
        EXPECT_EQ(attempts[i].type, QStringLiteral("IoError"));
    }
    EXPECT_EQ(flakyRuns, 4) << "the first computation and three retries";
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front().isLoading());
    EXPECT_TRUE(seen.front().errorOrNull()) << "waiting for a retry, the value is loading with the error";

    // A computation that is not a retry (an input changed) counts from 0 again, and can succeed.
    attempts.clear();
    // One failure: attempt 0 gets a retry and the second run succeeds. A success does not call the
    // rule, so only one attempt is recorded.
    flakyFailuresLeft = 1;
    graph.controller(counterCell).increment();
    ASSERT_TRUE(test::waitUntil([&] { return graph.read(flakyCell).hasData(); }));
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].attempt, 0);
}

TEST(StateGraphTest, FutureWaitsThroughRetriesAndFailsWithTheFinalError) {
    attempts.clear();
    // Attempts 0 and 1 are retried and the third run returns "up"; the future waits through both
    // retries.
    flakyFailuresLeft = 2;
    Graph graph(recordingRetry());
    EXPECT_EQ(test::await(graph.future(flakyCell)), QStringLiteral("up"));
    // Every run of the new computation fails, so after attempt 3 the future throws the last
    // IoError.
    flakyFailuresLeft = 10;
    graph.controller(counterCell).increment();
    EXPECT_THROW(test::await(graph.future(flakyCell)), core::IoError);
}

// Asynchronous controllers, overrides and disposal.
class ListController : public AsyncController<QStringList> {
public:
    // Reads the counter before waiting, so the list holds the counter as it was when the build
    // started.
    QCoro::Task<QStringList> build(Ref ref) override {
        const int n = ref.watch(counterCell);
        co_await currentGate->wait();
        co_return QStringList{QString::number(n)};
    }
    // Does nothing while the value has no data, because valueOrNull() then gives null.
    void append(const QString &s) {
        auto current = value();
        if (auto *list = current.valueOrNull()) {
            setData(*list + QStringList{s});
        }
    }
    // keepAlive() holds the controller while this coroutine is suspended. invalidateSelf() starts
    // a new build, and future() then waits for that build's result.
    QCoro::Task<QStringList> refresh() {
        auto self = keepAlive();
        invalidateSelf();
        co_return co_await future(*cell);
    }
    // Static, so refresh() can name its own cell. It is assigned right after listCell is defined.
    static const AsyncControllerCell<ListController> *cell;
};
inline const AsyncControllerCell<ListController> listCell;
const AsyncControllerCell<ListController> *ListController::cell = &listCell;

TEST(StateGraphTest, AsyncControllerSetsValuesAndRefreshesItself) {
    Gate gate;
    currentGate = &gate;
    Graph graph;
    std::vector<AsyncValue<QStringList>> seen;
    auto sub = graph.listen(listCell, [&](auto, const AsyncValue<QStringList> &v) { seen.push_back(v); });
    // The first build ends with counter 0, giving ["0"].
    gate.open();
    graph.controller(listCell).append(QStringLiteral("x"));
    EXPECT_EQ(*graph.read(listCell).valueOrNull(), (QStringList{QStringLiteral("0"), QStringLiteral("x")}));

    auto refreshed = graph.controller(listCell).refresh();
    const auto loading = graph.read(listCell);
    EXPECT_TRUE(loading.isLoading());
    EXPECT_EQ(loading.valueOrNull()->size(), 2) << "refreshing keeps the previous list visible";
    gate.open();
    // The rebuilt list comes from build() again, so the appended "x" is gone.
    EXPECT_EQ(test::await(std::move(refreshed)), QStringList{QStringLiteral("0")});
    currentGate = nullptr;
}

TEST(StateGraphTest, OverridesReplaceBodiesAndControllers) {
    class FixedCounter : public CounterController {
    public:
        // Replaces the build that starts at 0.
        int build(Ref) override { return 41; }
    };
    // The counter builds as FixedCounter with 41, and plusOne reads -1 without running its body.
    Graph graph({.retry = {},
                 .overrides = {counterCell.overrideWith([] { return std::make_shared<FixedCounter>(); }),
                               plusOneCell.overrideWithValue(-1)}});
    EXPECT_EQ(graph.read(doubledCell), 82);
    // plusOne is overridden to -1; timesTen still runs and gives 41 * 10 = 410.
    EXPECT_EQ(graph.read(sumCell), -1 + 410);
    Graph plain;
    EXPECT_EQ(plain.read(doubledCell), 0) << "an override belongs to its graph only";
}

TEST(StateGraphTest, DisposingTheGraphFailsPendingWaitsAndDropsLateResults) {
    Gate gate;
    currentGate = &gate;
    auto graph = std::make_unique<Graph>();
    disposedArgs.clear();
    // Creates an instance with an onDispose for destruction to run.
    graph->read(greetingFamily(QStringLiteral("pool")));
    // The body is suspended at the gate when the graph goes.
    auto pending = graph->future(fetchedCell);
    // Destruction disposes "pool" and fails the pending future with StateError.
    graph.reset();
    EXPECT_EQ(disposedArgs, std::vector<QString>{QStringLiteral("pool")});
    EXPECT_THROW(test::await(std::move(pending)), core::StateError);
    gate.open();  // the body finishes after its graph is gone: nothing happens
    currentGate = nullptr;
}

// Disposal, reads of auto-disposing instances, cycles and shutdown.

TEST(StateGraphTest, DisposingWithADisposeCheckPendingLeavesNothingForTheLoopToTouch) {
    // Under AddressSanitizer (graph_asan_tests) a check that outlived its node is a use after free.
    Graph graph;
    // Listening and then dropping the listener leaves an auto-dispose check queued for the next
    // turn.
    auto sub = graph.listen(ephemeralFamily(QStringLiteral("late")), [](auto, const QString &) {});
    sub.reset();  // schedules the check for the next turn
    graph.dispose();
    // The queued check runs now, after disposal, and must not touch the freed node.
    QCoreApplication::processEvents();
    // Any read from a disposed graph throws StateError.
    EXPECT_THROW(graph.read(ephemeralFamily(QStringLiteral("late"))), core::StateError);
}

// Separate from currentGate, so this family's bodies wait at their own gate.
Gate *ephemeralGate = nullptr;
// Doubles its argument after the gate opens, and records the argument when disposed.
inline const AsyncCellFamily<int, int> ephemeralAsyncFamily{
    [](Ref ref, int n) -> QCoro::Task<int> {
        ref.onDispose([n] { disposedArgs.push_back(QString::number(n)); });
        co_await ephemeralGate->wait();
        co_return n * 2;
    },
    CellOptions{.autoDispose = true}};

TEST(StateGraphTest, AutoDisposingInstancesOnlyReadOrAwaitedGoToo) {
    disposedArgs.clear();
    Gate gate;
    ephemeralGate = &gate;
    Graph graph;

    // Read only, with no listener: the instance is built now and checked for disposal on a later
    // turn.
    EXPECT_EQ(graph.read(ephemeralFamily(QStringLiteral("read"))), QStringLiteral("READ"));
    // Read, then listened to within the same turn: kept.
    graph.read(ephemeralFamily(QStringLiteral("kept")));
    auto sub = graph.listen(ephemeralFamily(QStringLiteral("kept")), [](auto, const QString &) {});
    QCoreApplication::processEvents();
    EXPECT_FALSE(graph.exists(ephemeralFamily(QStringLiteral("read"))));
    EXPECT_TRUE(graph.exists(ephemeralFamily(QStringLiteral("kept"))));

    // Awaited: kept while the wait lasts, gone once it is settled.
    auto waiting = graph.future(ephemeralAsyncFamily(21));
    QCoreApplication::processEvents();
    EXPECT_TRUE(graph.exists(ephemeralAsyncFamily(21)));
    gate.open();
    EXPECT_EQ(test::await(std::move(waiting)), 42);
    // Once settled and unread, instance 21 goes on the next turn.
    QCoreApplication::processEvents();
    EXPECT_FALSE(graph.exists(ephemeralAsyncFamily(21)));
    // "kept" is still listened to, so it is missing from the list. "read" was disposed before 21.
    EXPECT_EQ(disposedArgs, (std::vector<QString>{QStringLiteral("read"), QStringLiteral("21")}));
    ephemeralGate = nullptr;
}

// An auto-disposing cell built on another's future, as the reading pane's opened message is on its detail.
int innerRuns = 0;
// The result depends on the global run count: run 1 with n = 1 gives 2, run 2 gives 3.
inline const AsyncCellFamily<int, int> innerFamily{[](Ref, int n) -> QCoro::Task<int> {
                                                       ++innerRuns;
                                                       co_return n + innerRuns;
                                                   },
                                                   CellOptions{.autoDispose = true}};
inline const AsyncCellFamily<int, int> outerFamily{[](Ref ref, int n) -> QCoro::Task<int> {
                                                       // Depending on innerFamily through future() keeps it
                                                       // alive and restarts this cell when inner starts
                                                       // over.
                                                       auto inner = ref.future(innerFamily(n));
                                                       co_return co_await std::move(inner) * 10;
                                                   },
                                                   CellOptions{.autoDispose = true}};

TEST(StateGraphTest, ACellAwaitingAnothersFutureKeepsItAndHearsItStartOver) {
    innerRuns = 0;
    auto graph = std::make_unique<Graph>();
    std::vector<int> seen;
    auto sub = graph->listen(
        outerFamily(1),
        [&](auto, const AsyncValue<int> &v) {
            if (v.hasData()) {
                seen.push_back(*v.valueOrNull());
            }
        },
        true);
    // Outer gives inner's 2 times 10.
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 1; }));
    // Settled and read by nobody else: the awaited cell stays for the one that must hear its restart.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(graph->exists(innerFamily(1)));
    // Inner recomputes to 3, and outer restarts, giving 30.
    graph->invalidate(innerFamily(1));
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<int>{20, 30}));
    // Nobody listens any more: both go, and the graph disposes cleanly afterwards.
    sub.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !graph->exists(innerFamily(1)); }));
    EXPECT_FALSE(graph->exists(outerFamily(1)));
    graph.reset();
}

// A cycle that appears only once the cells have values: the first cell watches the second while the switch is
// on, and the second always watches the first.
const StateCell<int> &cycleFirst();
inline const ControllerCell<CounterController> cycleSwitch;
inline const StateCell<int> cycleSecond{[](Ref ref) { return ref.watch(cycleFirst()) + 1; }};
const StateCell<int> &cycleFirst() {
    // With the switch at 0, the cell returns 1 and watches only the switch. Above 0, it watches
    // cycleSecond, which watches this cell back.
    static const StateCell<int> cell{[](Ref ref) { return ref.watch(cycleSwitch) > 0 ? ref.watch(cycleSecond) : 1; }};
    return cell;
}
// An async cell whose run fails with the cycle's error instead of the error propagating to the
// caller.
inline const AsyncCell<int> cycleWatcher{[](Ref ref) -> QCoro::Task<int> { co_return ref.watch(cycleFirst()); }};

TEST(StateGraphTest, ACellThatComesBackToItselfFailsWithAStateErrorItsWatchersSee) {
    Graph graph;
    std::vector<AsyncValue<int>> heard;
    auto sub = graph.listen(cycleWatcher, [&](auto, const AsyncValue<int> &value) { heard.push_back(value); });
    ASSERT_TRUE(test::waitUntil([&] { return graph.read(cycleWatcher).hasData(); }));
    // Switch 0 gives 1, with no cycle.
    EXPECT_EQ(*graph.read(cycleWatcher).value(), 1);

    // The switch goes to 1, so the next computation of cycleFirst enters the cycle.
    graph.controller(cycleSwitch).increment();
    ASSERT_TRUE(test::waitUntil([&] { return graph.read(cycleWatcher).hasError(); }, 2s));
    EXPECT_THROW(std::rethrow_exception(graph.read(cycleWatcher).errorOrNull()), core::StateError);
    // A direct read of the cell in the cycle throws as well.
    EXPECT_THROW(graph.read(cycleFirst()), core::StateError);
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(heard.back().hasError()) << "the listener hears the failure";
}

int cleanupsFinished = 0;
// Registers two async cleanups, each stopping at the gate. The first counts once resumed; the
// second throws after resuming.
inline const StateCell<int> closingCell{[](Ref ref) {
    ref.onDisposeAsync([]() -> QCoro::Task<> {
        co_await currentGate->wait();
        ++cleanupsFinished;
    });
    ref.onDisposeAsync([]() -> QCoro::Task<> {
        co_await currentGate->wait();
        throw core::IoError(QStringLiteral("logout failed"));
    });
    return 0;
}};

// Sets done only after the awaitable from shutdown() completes.
QCoro::Task<> shutDownAndMark(Graph &graph, bool &done) {
    co_await graph.shutdown();
    done = true;
}

TEST(StateGraphTest, ShutdownWaitsForTheCleanupThatDisposalStarted) {
    Gate gate;
    currentGate = &gate;
    cleanupsFinished = 0;
    auto graph = std::make_unique<Graph>();
    // The cell has to be built for its cleanups to be registered.
    graph->read(closingCell);
    bool done = false;
    // The coroutine starts at once and reaches shutdown(), which disposes the graph synchronously.
    auto shutdown = shutDownAndMark(*graph, done);
    EXPECT_EQ(gate.waiting(), 2u) << "disposal started both";
    EXPECT_THROW(graph->read(closingCell), core::StateError) << "the graph is disposed at once";
    // Resumes the oldest waiting cleanup, which the test expects to be the counting one.
    gate.open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(done) << "one cleanup still runs";
    // Resumes the last cleanup with a failure; its error ends the wait of shutdown() all the same.
    gate.open(/*fail=*/true);
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 2s)) << "a failing cleanup ends the wait too";
    EXPECT_EQ(cleanupsFinished, 1);
    currentGate = nullptr;
}

}  // namespace
