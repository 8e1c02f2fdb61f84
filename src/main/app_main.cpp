#include "main/app_main.h"

#include <QApplication>

namespace qm::main {

int appMain(int argc, char **argv) {
    QApplication app(argc, argv);
    return 0;
}

}  // namespace qm::main
