/*
 * Graph owns a QObject context and a shared GraphCore, registers each configured override under
 * its cell identity, and disposes every node on destruction or on request; shutdown also waits for
 * the cleanup tasks that disposal started.
 */
#include "core/graph/graph.h"

namespace qm::graph {

Graph::Graph(GraphOptions options)
    : m_context(std::make_unique<QObject>()),
      m_core(std::make_shared<detail::GraphCore>(*this, m_context.get(), std::move(options.retry))) {
    for (auto &override : options.overrides) {
        m_core->setOverride(override.identity, std::move(override.replacement));
    }
}

Graph::~Graph() {
    dispose();
}

void Graph::dispose() {
    m_core->disposeAll();
}

namespace {

struct CleanupsDone {
    detail::Cleanups &cleanups;
    // Ready at once when nothing is running; otherwise finishOne resumes the queued handle once
    // the count reaches zero.
    bool await_ready() const noexcept { return cleanups.running == 0; }
    void await_suspend(std::coroutine_handle<> handle) { cleanups.waiters.push_back(handle); }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<> Graph::shutdown() {
    // Held by this frame: the graph itself may be gone before the cleanup ends.
    const auto cleanups = m_core->cleanups();
    dispose();
    co_await CleanupsDone{*cleanups};
}

}  // namespace qm::graph
