#pragma once

#include "ui/compose/compose_screen.h"

#include <QWidget>

namespace qm::test {

// The composer showing somewhere under `root` and not yet finished with, or null.
inline ui::ComposeScreen *openComposerIn(const QWidget &root) {
    for (auto *screen : root.findChildren<ui::ComposeScreen *>()) {
        if (!screen->isFinished() && screen->isVisible()) {
            return screen;
        }
    }
    return nullptr;
}

}  // namespace qm::test
