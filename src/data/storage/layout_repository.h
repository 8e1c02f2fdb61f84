#pragma once

#include "data/storage/preference_store.h"
#include "domain/models/pane_widths.h"

#include <QString>

namespace qm::data::storage {

// Widths of the mail window's resizable panes. Each width is read on its own; a missing one takes its default.
class LayoutRepository {
public:
    explicit LayoutRepository(PreferenceStoreAccess store) : m_store(std::move(store)) {}

    static inline const QString foldersWidthKey = QStringLiteral("layout.foldersWidth");
    static inline const QString listWidthKey = QStringLiteral("layout.listWidth");

    domain::PaneWidths read() const;
    void save(const domain::PaneWidths &widths) const;

private:
    PreferenceStoreAccess m_store;
};

}  // namespace qm::data::storage
