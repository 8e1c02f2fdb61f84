#pragma once

#include "app/compose/composer_launcher.h"
#include "core/graph/graph.h"
#include "domain/models/compose_draft.h"

#include <QStringList>

namespace qm::ui {

// The UI's composer launcher: opens the composer as a dialog on wide windows and as a pushed page on narrow
// ones, hands a sent draft to the outbox with an undo notice, and brings an undone or failed draft back.
class ComposeLauncher : public app::ComposerLauncher {
public:
    QCoro::Task<> open(graph::Graph &graph, domain::ComposeDraft draft) override;

    // The addresses the From choice offers: the session account's first, then every other signed-in account's.
    static QStringList sendersFor(graph::Graph &graph);
};

}  // namespace qm::ui
