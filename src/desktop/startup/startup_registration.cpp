/*
 * Picks the startup registration at compile time: the reg-tool one on Windows, the XDG autostart
 * entry everywhere else, each with its default arguments.
 */
#include "desktop/startup/startup_registration.h"

#include "desktop/startup/reg_startup_registration.h"
#include "desktop/startup/xdg_autostart_registration.h"

namespace qm::desktop {

std::unique_ptr<StartupRegistration> makeStartupRegistration() {
#ifdef Q_OS_WIN
    return std::make_unique<RegStartupRegistration>();
#else
    return std::make_unique<XdgAutostartRegistration>();
#endif
}

}  // namespace qm::desktop
