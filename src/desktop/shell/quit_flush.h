#pragma once

#include "core/graph/graph.h"

#include <qcoro/qcorotask.h>

#include <chrono>

namespace qm::desktop {

// How long quitting waits for the outbox, and then for the unsent messages to reach Drafts.
struct QuitBounds {
    std::chrono::milliseconds send{30'000};
    std::chrono::milliseconds keep{10'000};
};

// Sends every message still in its undo window now and waits for all sends, at most bounds.send. Messages whose
// send is still running then (a stalled server) are kept in their account's Drafts folder, waited for at most
// bounds.keep, so that ending the process never silently drops one; so are the Drafts copies of sends that
// failed. True when every send finished in time.
QCoro::Task<bool> flushOutbox(graph::Graph &graph, QuitBounds bounds);

// flushOutbox with the default bounds, for the shell's quit.
QCoro::Task<> flushOutboxBeforeQuit(graph::Graph &graph);

// Whether the task finished within the bound; its failure counts as finished. The task runs on either way.
QCoro::Task<bool> finishesWithin(QCoro::Task<> task, std::chrono::milliseconds bound);

}  // namespace qm::desktop
