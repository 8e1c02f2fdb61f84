#pragma once

#include "core/graph/graph.h"

namespace qm::ui {

// When an account's OAuth grant is refused, a notice asks the user to sign in again; its action opens the
// add-account screen, where signing in with the same address replaces the account.
void askToSignInAgain(graph::Graph &graph);

}  // namespace qm::ui
