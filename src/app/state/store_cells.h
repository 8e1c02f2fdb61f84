#pragma once

// The copy of the mail kept on this computer: whether it is kept, and the store that keeps it.

#include "core/graph/graph.h"
#include "data/store/mail_store.h"

#include <QString>

#include <memory>

namespace qm::app {

// "Keep a copy of my mail on this computer": on unless turned off, kept in the preferences as "store.keepCopy"
// (1 or 0).
class KeepMailCopyController : public graph::Controller<bool> {
public:
    static inline const QString key = QStringLiteral("store.keepCopy");

    bool build(graph::Ref ref) override;
    // Turning it off deletes the store at once, so nothing of the mail stays on disk.
    void set(bool keep);
};
extern const graph::ControllerCell<KeepMailCopyController> keepMailCopyProvider;

// The store, beside the preferences file (store/mail.sqlite). None while the copy is off, or when the store
// cannot be opened (a newer client's store is left untouched): the client then reads everything from the server.
extern const graph::StateCell<std::shared_ptr<data::store::MailStore>> mailStoreProvider;

// Where the store of this graph's profile lives.
QString mailStorePath(graph::Graph &graph);

}  // namespace qm::app
