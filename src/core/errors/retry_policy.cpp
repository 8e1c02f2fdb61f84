/*
 * Gives the delay before retrying a transient failure, or none.
 */
#include "core/errors/retry_policy.h"

#include "core/errors/errors.h"
#include "core/errors/failure_kind.h"

namespace qm::core {

std::optional<std::chrono::milliseconds> RetryPolicy::networkOnly(int attempt, const std::exception_ptr &error) {
    if (attempt >= 3 || !isTransient(error)) {
        return std::nullopt;
    }
    // Attempts 0, 1 and 2 wait 500, 1000 and 2000 ms.
    return std::chrono::milliseconds{500 << attempt};
}

}  // namespace qm::core
