#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

namespace qm::desktop {

// Whether the client starts, hidden in the tray, when the user logs on.
class StartupRegistration {
public:
    virtual ~StartupRegistration() = default;

    virtual QCoro::Task<bool> isEnabled() = 0;
    virtual QCoro::Task<> enable() = 0;
    virtual QCoro::Task<> disable() = 0;
};

// The registration of this operating system, for the running executable.
std::unique_ptr<StartupRegistration> makeStartupRegistration();

}  // namespace qm::desktop
