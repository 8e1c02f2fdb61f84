#pragma once

#include "core/async/shared_result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace qm::core {

// Background coroutines that someone may later wait for as a whole (quitting waits for the copies that keep
// unsent mail). Each is started like spawn, its failure logged; idle() completes once none of them runs.
class TaskGroup {
public:
    void spawn(QCoro::Task<void> task, QString area, QString what);
    // Completes at once when nothing runs; else when the last running task has ended.
    QCoro::Task<> idle();

private:
    struct State {
        int running = 0;
        std::shared_ptr<SharedResult<bool>> idle;
    };
    static QCoro::Task<void> tracked(QCoro::Task<void> task, std::shared_ptr<State> state);

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace qm::core
