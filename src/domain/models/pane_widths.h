#pragma once

#include <optional>

namespace qm::domain {

// Widths of the mail window's two resizable panes, in logical pixels.
struct PaneWidths {
    double foldersWidth = 260.0;
    double listWidth = 420.0;

    PaneWidths copyWith(std::optional<double> folders = std::nullopt, std::optional<double> list = std::nullopt) const {
        return PaneWidths{folders.value_or(foldersWidth), list.value_or(listWidth)};
    }

    friend bool operator==(const PaneWidths &, const PaneWidths &) = default;
};

}  // namespace qm::domain
