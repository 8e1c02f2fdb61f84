#pragma once

#include "core/graph/graph.h"
#include "core/handle/process_handle.h"
#include "domain/models/compose_draft.h"

#include <qcoro/qcorotask.h>

namespace qm::app {

// Opens the composer. The compose screen implements it; code below the UI (reply and forward, the tray menu's
// "New email") reaches it through composerKey(), the one way to write mail.
class ComposerLauncher {
public:
    virtual ~ComposerLauncher() = default;

    // Opens the composer on `draft`, offering the graph's signed-in accounts as senders. Completes when the
    // composer has closed and, when the user sent the draft, once its outbox outcome has been handled: an undone
    // or failed send brings the draft back in a new composer within the same call.
    virtual QCoro::Task<> open(graph::Graph &graph, domain::ComposeDraft draft) = 0;
};

// The process-wide handle of the composer launcher. The root view installs the UI's launcher and removes it when
// it goes; until then current() is null and compose requests do nothing.
using ComposerKey = core::ProcessHandle<ComposerLauncher>;

ComposerKey &composerKey();

// Opens the composer through the installed launcher; completes at once when there is none.
QCoro::Task<> openComposer(graph::Graph &graph, domain::ComposeDraft draft);

}  // namespace qm::app
