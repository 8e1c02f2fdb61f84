#pragma once

#include "core/graph/graph.h"
#include "domain/models/update_state.h"

#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qm::app {

// Knows whether a newer release exists (checked when first used and then periodically) and runs its
// installation. Background checks never fail: a failed check is logged and waits for the next tick.
class UpdateController : public graph::Controller<domain::UpdateState> {
public:
    // Starts the periodic check and runs one check right away.
    domain::UpdateState build(graph::Ref ref) override;

    // Asks the registry; offers a newer release (replacing whatever state there was, except a running
    // installation), else changes nothing.
    QCoro::Task<> check();
    // Downloads and starts the offered release's installer, then calls quit. Does nothing without a release
    // or while a download runs; any failure leaves the phase failed, ready for another attempt.
    QCoro::Task<> install(std::function<void()> quit);

private:
    // A background check: nobody awaits it, so its unexpected failures are logged rather than lost.
    void startCheck();

    std::unique_ptr<QTimer> m_timer;
};

}  // namespace qm::app
