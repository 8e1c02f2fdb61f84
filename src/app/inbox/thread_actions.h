#pragma once

#include "core/graph/graph.h"
#include "domain/models/mail_action.h"
#include "domain/models/mail_thread.h"

#include <qcoro/qcorotask.h>

namespace qm::app {

// Applies one action to a whole conversation. The message list changes at once; the server follows, one account
// after another in the order the accounts first appear in the thread. When anything fails, the list is reloaded
// from the server (undoing the local change) and the user is told so.
class ThreadActions {
public:
    // Completes once the server took the change, or once a failure started the reload. Failures of the server
    // steps are handled here and do not reach the caller. When the graph goes away meanwhile, the steps left are
    // dropped and the graph is not touched again.
    static QCoro::Task<> run(graph::Graph &graph, domain::MailThread thread, domain::MailAction action);
};

}  // namespace qm::app
