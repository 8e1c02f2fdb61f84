#include "main/app_main.h"

int main(int argc, char **argv) {
    return qm::main::appMain(argc, argv);
}
