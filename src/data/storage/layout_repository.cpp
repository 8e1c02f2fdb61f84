/*
 * Stores the mail window's two pane widths as floating-point preferences, each falling back on the
 * PaneWidths default when missing.
 */
#include "data/storage/layout_repository.h"

namespace qm::data::storage {

domain::PaneWidths LayoutRepository::read() const {
    const auto store = m_store();
    const domain::PaneWidths defaults;
    // A value stored as a JSON integer throws FormatError from getDouble instead of falling back.
    return domain::PaneWidths{store->getDouble(foldersWidthKey).value_or(defaults.foldersWidth),
                              store->getDouble(listWidthKey).value_or(defaults.listWidth)};
}

void LayoutRepository::save(const domain::PaneWidths &widths) const {
    const auto store = m_store();
    store->setDouble(foldersWidthKey, widths.foldersWidth);
    store->setDouble(listWidthKey, widths.listWidth);
}

}  // namespace qm::data::storage
