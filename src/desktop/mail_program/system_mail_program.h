#pragma once

#include "app/shell/default_mail_program.h"

#include <memory>

namespace qm::desktop {

// The mail-program choice of this operating system, for the running executable.
std::shared_ptr<app::DefaultMailProgram> makeDefaultMailProgram();

}  // namespace qm::desktop
