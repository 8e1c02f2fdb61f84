#include "core/async/spawn.h"

namespace qm::core::detail {

// Awaits the task and logs any exception as "<what> failed" on the area's channel, without
// rethrowing it.
QCoro::Task<void> awaitAndLog(QCoro::Task<void> task, QString area, QString what) {
    try {
        co_await std::move(task);
    } catch (...) {
        AppLogger(area).error(what + QStringLiteral(" failed"), std::current_exception());
    }
}

}  // namespace qm::core::detail
