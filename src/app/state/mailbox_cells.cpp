#include "app/state/mailbox_cells.h"

#include "app/state/service_cells.h"

namespace qm::app {

// The mailbox service is rebuilt whenever the session pool cell changes, since it watches that
// cell.
const graph::StateCell<std::shared_ptr<services::MailboxService>> mailboxServiceProvider{
    [](graph::Ref ref) { return std::make_shared<services::MailboxService>(ref.watch(sessionPoolProvider)); }};

}  // namespace qm::app
