#pragma once

// The Ref that bodies use to reach other cells, and the options and overrides every cell takes.

#include "core/errors/errors.h"
#include "core/graph/graph_core.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <memory>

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
    // Cleanup that waits (closing connections): started when this computation is discarded, errors logged, and
    // awaited by Graph::shutdown().
    void onDisposeAsync(std::function<QCoro::Task<>()> cleanup) {
        if (m_computation->alive) {
            auto *graphCore = m_computation->core;
            m_computation->onDispose.push_back(
                [graphCore, cleanup = std::move(cleanup)] { graphCore->startCleanup(cleanup); });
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

}  // namespace qm::graph
