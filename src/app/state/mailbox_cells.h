#pragma once

#include "core/graph/graph.h"
#include "services/mailbox_service.h"

#include <memory>

namespace qm::app {

// Folder listing, paging, search, opening and message changes over the shared session pool.
extern const graph::StateCell<std::shared_ptr<services::MailboxService>> mailboxServiceProvider;

}  // namespace qm::app
