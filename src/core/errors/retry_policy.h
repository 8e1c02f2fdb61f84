#pragma once

#include <chrono>
#include <exception>
#include <optional>

namespace qm::core {

// The state graph's retry rule: network and time-out failures are computed again after 500 ms, 1 s and 2 s;
// anything else (a server refusal, bad data, a missing password) shows at once.
struct RetryPolicy {
    static std::optional<std::chrono::milliseconds> networkOnly(int attempt, const std::exception_ptr &error);
};

}  // namespace qm::core
