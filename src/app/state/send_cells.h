#pragma once

#include "core/graph/graph.h"
#include "services/send_service.h"

#include <memory>

namespace qm::app {

// The send pipeline over the credential store and the mailbox service (for the Sent copy).
extern const graph::StateCell<std::shared_ptr<services::SendService>> sendServiceProvider;

}  // namespace qm::app
