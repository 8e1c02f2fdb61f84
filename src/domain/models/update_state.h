#pragma once

#include "domain/models/app_release.h"

#include <optional>

namespace qm::domain {

enum class UpdatePhase {
    none,         // nothing to offer
    available,    // a newer release is known
    downloading,  // its installer is being downloaded and started
    failed,       // the last attempt failed
};

// What the update controller knows. A change of phase keeps the release and whether it is required.
struct UpdateState {
    UpdatePhase phase = UpdatePhase::none;
    std::optional<AppRelease> release;
    bool required = false;  // the running version is below the release's minimum

    UpdateState withPhase(UpdatePhase next) const {
        UpdateState copy = *this;
        copy.phase = next;
        return copy;
    }

    friend bool operator==(const UpdateState &, const UpdateState &) = default;
};

}  // namespace qm::domain
