/*
 * Reads the swipe settings through a repository built over the preference store when the cell
 * builds. change() sets the cell's value first, then saves through that same repository cell.
 */
#include "app/inbox/swipe_settings_controller.h"

#include "app/state/service_cells.h"

namespace qm::app {

using data::storage::SwipeSettingsRepository;

QCoro::Task<domain::SwipeSettings> SwipeSettingsController::build(graph::Ref ref) {
    const auto repository = ref.read(swipeSettingsRepositoryProvider);
    co_return repository->read();
}

void SwipeSettingsController::change(const domain::SwipeSettings &settings) {
    setData(settings);
    read(swipeSettingsRepositoryProvider)->save(settings);
}

const graph::StateCell<std::shared_ptr<SwipeSettingsRepository>> swipeSettingsRepositoryProvider{
    [](graph::Ref ref) { return std::make_shared<SwipeSettingsRepository>(preferenceStoreAccess(ref.graph())); }};

const graph::AsyncControllerCell<SwipeSettingsController> swipeSettingsProvider;

}  // namespace qm::app
