/*
 * Keeps one process-wide composer key and hands each compose request to the launcher it holds at
 * that moment, finishing at once when it holds none.
 */
#include "app/compose/composer_launcher.h"

namespace qm::app {

ComposerKey &composerKey() {
    static ComposerKey key;
    return key;
}

QCoro::Task<> openComposer(graph::Graph &graph, domain::ComposeDraft draft) {
    ComposerLauncher *launcher = composerKey().current();
    if (launcher == nullptr) {
        co_return;
    }
    auto opening = launcher->open(graph, std::move(draft));
    co_await std::move(opening);
}

}  // namespace qm::app
