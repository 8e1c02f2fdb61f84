#pragma once

#include "data/storage/preference_store.h"
#include "domain/models/mail_action.h"

#include <QString>

namespace qm::data::storage {

// The action of each swipe direction, stored by action name; an unknown name reads as the direction's default.
class SwipeSettingsRepository {
public:
    explicit SwipeSettingsRepository(PreferenceStoreAccess store) : m_store(std::move(store)) {}

    static inline const QString startToEndKey = QStringLiteral("swipe.startToEnd");
    static inline const QString endToStartKey = QStringLiteral("swipe.endToStart");

    domain::SwipeSettings read() const;
    void save(const domain::SwipeSettings &settings) const;

private:
    PreferenceStoreAccess m_store;
};

}  // namespace qm::data::storage
