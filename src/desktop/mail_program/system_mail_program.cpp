/*
 * Picks this platform's mail-program handler for the running executable: registry-based on
 * Windows, mimeapps.list-based elsewhere.
 */
#include "desktop/mail_program/system_mail_program.h"

#include "desktop/mail_program/reg_default_mail_program.h"
#include "desktop/mail_program/xdg_default_mail_program.h"

namespace qm::desktop {

std::shared_ptr<app::DefaultMailProgram> makeDefaultMailProgram() {
#ifdef Q_OS_WIN
    return std::make_shared<RegDefaultMailProgram>();
#else
    return std::make_shared<XdgDefaultMailProgram>();
#endif
}

}  // namespace qm::desktop
