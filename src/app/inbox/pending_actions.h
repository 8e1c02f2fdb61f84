#pragma once

#include "core/graph/graph.h"

#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <utility>

namespace qm::app {

// Archive and delete wait out an undo window before the server hears of them. Each holds an entry here: it is
// released when the window ends (or at once when the client quits), or undone while it waits. The value is the
// number of entries waiting or running.
class PendingActionsController : public graph::Controller<int> {
public:
    static constexpr std::chrono::milliseconds defaultUndoWindow{6'000};

    PendingActionsController() = default;
    // A window of zero releases every entry at once (no undo is offered).
    explicit PendingActionsController(std::chrono::milliseconds undoWindow) : m_undoWindow(undoWindow) {}
    ~PendingActionsController() override;

    int build(graph::Ref ref) override;

    std::chrono::milliseconds undoWindow() const { return m_undoWindow; }
    // A new entry: its number, and whether to go ahead (true) or not (undone, or the graph went away).
    std::pair<int, QCoro::Task<bool>> hold();
    // True when the entry was still waiting and now will not run.
    bool undo(int number);
    // The entry's server work ended (or will not happen); until then flush() waits for it.
    void done(int number);
    // Releases every waiting entry now (the client is quitting) and completes when every entry is done.
    QCoro::Task<> flush();

private:
    struct Entry;
    void release(int number, bool go);

    std::chrono::milliseconds m_undoWindow = defaultUndoWindow;
    std::map<int, std::shared_ptr<Entry>> m_entries;
    int m_next = 0;
};

extern const graph::ControllerCell<PendingActionsController> pendingActionsProvider;

}  // namespace qm::app
