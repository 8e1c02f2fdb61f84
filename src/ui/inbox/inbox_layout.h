#pragma once

#include "core/graph/graph.h"
#include "data/storage/layout_repository.h"
#include "domain/models/pane_widths.h"

#include <memory>

namespace qm::ui::inbox {

// The stored pane widths of the mail window.
extern const graph::StateCell<std::shared_ptr<data::storage::LayoutRepository>> layoutRepositoryProvider;

// Narrower than this, the mail window shows the list alone.
bool isNarrow(int availableWidth);

// Widths of the wide layout's panes for one layout pass.
struct WideWidths {
    int folders = 0;  // F
    int list = 0;     // L
    int listMax = 0;  // M: the list's upper bound at this width
    int reading = 0;  // what is left for the reading pane

    friend bool operator==(const WideWidths &, const WideWidths &) = default;
};

// F is the stored folder width clamped to its range; the list may grow until the reading pane keeps its reserve
// (but never below its minimum); what is left goes to the reading pane.
WideWidths wideWidths(int availableWidth, const domain::PaneWidths &stored);

// A resizer drag of `delta` pixels on the current widths; bounds are those of the pass `current` came from.
domain::PaneWidths dragFolders(const domain::PaneWidths &stored, const WideWidths &current, double delta);
domain::PaneWidths dragList(const domain::PaneWidths &stored, const WideWidths &current, double delta);

}  // namespace qm::ui::inbox
