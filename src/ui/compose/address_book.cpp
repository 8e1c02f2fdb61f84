/*
 * Gathers completion addresses from the account list and, when the threads provider exists and
 * holds data, from each loaded thread's senders, trimming each and skipping blanks and repeats.
 */
#include "ui/compose/address_book.h"

#include "app/inbox/inbox_cells.h"
#include "app/state/service_cells.h"

#include <QSet>

namespace qm::ui {

QStringList knownAddresses(graph::Graph &graph) {
    QStringList addresses;
    QSet<QString> seen;
    auto add = [&](const QString &address) {
        const QString trimmed = address.trimmed();
        // Only the seen set is lowercased, so the first spelling met is the one kept, and an
        // account's own address wins over a sender's.
        if (!trimmed.isEmpty() && !seen.contains(trimmed.toLower())) {
            seen.insert(trimmed.toLower());
            addresses.append(trimmed);
        }
    };
    for (const auto &account : graph.read(app::accountsProvider)) {
        add(account.email);
    }
    if (graph.exists(app::threadsProvider)) {
        const auto threads = graph.read(app::threadsProvider);
        if (threads.hasData()) {
            for (const auto &thread : *threads.value()) {
                for (const auto &person : thread.senders()) {
                    add(person.email);
                }
            }
        }
    }
    return addresses;
}

}  // namespace qm::ui
