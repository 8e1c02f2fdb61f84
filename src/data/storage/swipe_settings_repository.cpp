/*
 * Maps each swipe direction to a stored action name and back, using the SwipeSettings defaults for
 * names that are missing or not recognised.
 */
#include "data/storage/swipe_settings_repository.h"

namespace qm::data::storage {

using domain::MailAction;

domain::SwipeSettings SwipeSettingsRepository::read() const {
    const auto store = m_store();
    const domain::SwipeSettings defaults;
    // The optional text goes to parseMailAction as it is, together with the direction's default.
    return domain::SwipeSettings{
        domain::parseMailAction(store->getString(startToEndKey), defaults.startToEnd),
        domain::parseMailAction(store->getString(endToStartKey), defaults.endToStart),
    };
}

void SwipeSettingsRepository::save(const domain::SwipeSettings &settings) const {
    const auto store = m_store();
    // Names from mailActionName are what parseMailAction reads back.
    store->setString(startToEndKey, domain::mailActionName(settings.startToEnd));
    store->setString(endToStartKey, domain::mailActionName(settings.endToStart));
}

}  // namespace qm::data::storage
