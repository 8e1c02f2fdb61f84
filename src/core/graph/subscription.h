/*
 * Move-only owner of one listener registration on a node. Destruction, move-assignment over it and
 * reset all deactivate the listener and remove it from the node, but only while the core still
 * exists and is not disposed.
 */
#pragma once

#include "core/graph/graph_core.h"

#include <memory>
#include <utility>

namespace qm::graph {

// A listener's registration. Dropping it (or the widget holding it) ends the callbacks; it is safe to drop
// after the graph itself was disposed.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::GraphCore> core, detail::NodeBase *node,
                 std::shared_ptr<detail::Listener> listener)
        : m_core(std::move(core)), m_node(node), m_listener(std::move(listener)) {}
    ~Subscription() { reset(); }

    // Delegates to move-assignment; the fresh members are empty, so the reset inside it does
    // nothing.
    Subscription(Subscription &&other) noexcept { *this = std::move(other); }
    Subscription &operator=(Subscription &&other) noexcept {
        if (this != &other) {
            reset();
            m_core = std::move(other.m_core);
            m_node = std::exchange(other.m_node, nullptr);
            m_listener = std::move(other.m_listener);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;

    bool active() const { return m_listener && m_listener->active; }

    void reset() {
        if (!m_listener) {
            return;
        }
        // Cleared first so code still holding the Listener, such as listenTo's immediate call,
        // sees it inactive even when the core is gone.
        m_listener->active = false;
        if (auto core = m_core.lock(); core && !core->disposed()) {
            core->removeListener(*m_node, m_listener);
        }
        m_listener.reset();
        m_node = nullptr;
    }

private:
    std::weak_ptr<detail::GraphCore> m_core;
    detail::NodeBase *m_node = nullptr;
    std::shared_ptr<detail::Listener> m_listener;
};

}  // namespace qm::graph
