#pragma once

#include <QStringList>

namespace qm::main {

// The application module's entry: the host hands over the process arguments as UTF-8 texts.
int appMain(int argc, char **argv);

}  // namespace qm::main
