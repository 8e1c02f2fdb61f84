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

}  // namespace qm::graph
