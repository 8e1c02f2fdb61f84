/*
 * Computes the wide layout's pane widths from the stored widths, and turns resizer drags back into
 * stored widths. Drags are bounded by the pass the current widths came from. The repository cell
 * gives access to the stored widths through the preference store.
 */
#include "ui/inbox/inbox_layout.h"

#include "app/state/service_cells.h"
#include "core/theme/inbox_tokens.h"

#include <algorithm>
#include <cmath>

namespace qm::ui::inbox {

namespace sizes = core::theme::inbox;

const graph::StateCell<std::shared_ptr<data::storage::LayoutRepository>> layoutRepositoryProvider{[](graph::Ref ref) {
    return std::make_shared<data::storage::LayoutRepository>(app::preferenceStoreAccess(ref.graph()));
}};

bool isNarrow(int availableWidth) {
    return availableWidth < sizes::narrowBelow;
}

namespace {
double clampFolders(double width) {
    return std::clamp(width, double(sizes::foldersMin), double(sizes::foldersMax));
}
}  // namespace

WideWidths wideWidths(int availableWidth, const domain::PaneWidths &stored) {
    WideWidths w;
    w.folders = int(std::lround(clampFolders(stored.foldersWidth)));
    // Say width 1400, F 260, reserve 400 and resizers 4: listMax is 1400-260-400-8 = 732. The max
    // keeps listMax at or above listMin, so the clamp below always has a valid range.
    w.listMax = std::max(sizes::listMin, availableWidth - w.folders - sizes::readingReserve - 2 * sizes::resizerWidth);
    w.list = int(std::lround(std::clamp(stored.listWidth, double(sizes::listMin), double(w.listMax))));
    // The reading pane gets whatever is left, floored at 0 when the window is too small for the
    // other panes and the handles.
    w.reading = std::max(0, availableWidth - w.folders - w.list - 2 * sizes::resizerWidth);
    return w;
}

domain::PaneWidths dragFolders(const domain::PaneWidths &stored, const WideWidths &current, double delta) {
    // The list keeps its shown (already clamped) width, so a folder drag also stores the list as
    // it looks now.
    return stored.copyWith(clampFolders(current.folders + delta), double(current.list));
}

domain::PaneWidths dragList(const domain::PaneWidths &stored, const WideWidths &current, double delta) {
    // The list is clamped against current.listMax, which is the bound from the pass that produced
    // current.
    return stored.copyWith(double(current.folders),
                           std::clamp(current.list + delta, double(sizes::listMin), double(current.listMax)));
}

}  // namespace qm::ui::inbox
