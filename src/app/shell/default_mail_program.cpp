/*
 * Starts the program cell empty until the application supplies one.
 */
#include "app/shell/default_mail_program.h"

namespace qm::app {

const graph::StateCell<std::shared_ptr<DefaultMailProgram>> defaultMailProgramProvider{
    [](graph::Ref) { return std::shared_ptr<DefaultMailProgram>(); }};

}  // namespace qm::app
