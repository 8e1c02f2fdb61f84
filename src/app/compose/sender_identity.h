#pragma once

#include "core/graph/graph.h"

#include <QString>

namespace qm::app {

// Who a message is from, as the composer shows it and the send writes it. Each reads the preference store and
// throws what it throws (a stored value of the wrong type, a store that cannot be opened).

// The signature under the account's mail: the stored text (empty means none), else the default text in the UI
// language.
QString signatureFor(graph::Graph &graph, const QString &email);

// The name beside the account's address: the stored one (empty means the address alone), else the full name of
// the system's user, which people have usually set once for every program.
QString senderNameFor(graph::Graph &graph, const QString &email);

// The full name the system knows for the current user; empty when it has none beyond the login name.
QString systemUserFullName();

}  // namespace qm::app
