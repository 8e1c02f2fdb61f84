#pragma once

// The application state graph: process-wide cells whose values are computed from other cells.
//
//   inline const StateCell<int> doubled{[](Ref ref) { return 2 * ref.watch(counter); }};
//   Graph graph;
//   graph.read(doubled);                                  // value, no subscription
//   auto sub = graph.listen(doubled, [](auto prev, int next) {}, /*fireImmediately=*/true);
//   graph.controller(counterProvider).increment();        // a controller's methods replace its value
//
// A cell is identified by its address; the graph holds its state. Watching inside a body records a dependency;
// a change discards that computation (running its on-dispose callbacks) and computes it again. Stale nodes that
// something observes are recomputed at once, in dependency order (no glitches); others on their next read.
// Asynchronous bodies are QCoro tasks; a result that arrives after its computation was discarded is dropped.

#include "core/graph/async_value.h"
#include "core/graph/cells.h"
#include "core/graph/subscription.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <any>
#include <map>
#include <memory>
#include <vector>

namespace qm::graph {

struct GraphOptions {
    RetryRule retry;
    std::vector<Override> overrides;
};

class Graph {
public:
    explicit Graph(GraphOptions options = {});
    ~Graph();
    Graph(const Graph &) = delete;
    Graph &operator=(const Graph &) = delete;

    // One-shot read of the current value (computing it if needed), without subscribing.
    template <typename C>
    auto read(const C &cell) {
        return detail::readValue(*m_core, cell);
    }

    // The controller object of a controller cell (built on first use).
    template <typename C>
    auto &controller(const C &cell) {
        return detail::controllerOf(*m_core, cell);
    }

    // Calls back with (previous, next) on every change; the subscription ends with the returned object.
    template <typename C, typename F>
    [[nodiscard]] Subscription listen(const C &cell, F &&callback, bool fireImmediately = false) {
        return detail::listenTo(*m_core, m_core, cell, std::forward<F>(callback), fireImmediately);
    }

    // Waits for the next data value of an asynchronous cell; fails with the cell's error.
    template <typename C>
    auto future(const C &cell) {
        return detail::futureOf(*m_core, cell, nullptr);
    }

    template <typename C>
    void invalidate(const C &cell) {
        if (auto *node = detail::existingNode(*m_core, cell)) {
            m_core->invalidate(*node);
        }
    }

    // Whether the cell (or family instance) currently exists in this graph.
    template <typename C>
    bool exists(const C &cell) const {
        return detail::existingNode(*m_core, cell) != nullptr;
    }

    // Disposes every cell now; the destructor does the same.
    void dispose();
    // Disposes every cell and waits for the cleanup work that disposal started (Ref::onDisposeAsync: the
    // session pool's LOGOUTs), so that it can finish while the event loop still runs.
    QCoro::Task<> shutdown();

    detail::GraphCore &core() { return *m_core; }

private:
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<detail::GraphCore> m_core;
};

}  // namespace qm::graph
