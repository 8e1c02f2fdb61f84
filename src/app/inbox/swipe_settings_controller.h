#pragma once

#include "core/graph/graph.h"
#include "data/storage/swipe_settings_repository.h"
#include "domain/models/mail_action.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace qm::app {

// The action each swipe direction runs: the stored choice once read, changed at once by the settings dialog.
class SwipeSettingsController : public graph::AsyncController<domain::SwipeSettings> {
public:
    QCoro::Task<domain::SwipeSettings> build(graph::Ref ref) override;
    // Shows the new settings at once, then stores them. A failure to store reaches the caller; the new settings
    // stay in effect for this run.
    void change(const domain::SwipeSettings &settings);
};

extern const graph::StateCell<std::shared_ptr<data::storage::SwipeSettingsRepository>> swipeSettingsRepositoryProvider;
extern const graph::AsyncControllerCell<SwipeSettingsController> swipeSettingsProvider;

// The settings in effect: the defaults while they are still being read or could not be read.
inline domain::SwipeSettings swipeSettingsOrDefaults(const graph::AsyncValue<domain::SwipeSettings> &value) {
    return value.hasData() ? *value.value() : domain::SwipeSettings{};
}

}  // namespace qm::app
