#pragma once

#include "core/graph/graph.h"

#include <QStringList>

namespace qm::ui {

// Addresses the composer offers to complete: the signed-in accounts' own, then the senders of the conversations
// already loaded in the mail window, each once (letter case ignored). Nothing is looked up on a server, and no
// list is loaded for this.
QStringList knownAddresses(graph::Graph &graph);

}  // namespace qm::ui
