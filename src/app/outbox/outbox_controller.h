#pragma once

#include "app/state/send_cells.h"
#include "core/graph/graph.h"
#include "domain/models/compose_draft.h"
#include "domain/models/mail_account.h"
#include "services/send_service.h"

#include <QList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace qm::app {

struct OutboxItem {
    domain::MailAccount account;
    domain::ComposeDraft draft;
    QString signature;
    std::optional<QString> sentFolderPath;
};

// unconfirmed: the message went out but the server's answer was lost; it may have been delivered.
enum class OutboxResult { sent, cancelled, failed, unconfirmed };

// Holds each sent message for its undo window, then sends it. The value is the number of unfinished entries.
class OutboxController : public graph::Controller<int> {
public:
    static constexpr std::chrono::milliseconds defaultUndoWindow{10'000};

    OutboxController() = default;
    explicit OutboxController(std::chrono::milliseconds undoWindow) : m_undoWindow(undoWindow) {}
    ~OutboxController() override;

    int build(graph::Ref ref) override;

    // Entry numbers count up for the life of the controller and are never reused.
    std::pair<int, QCoro::Task<OutboxResult>> schedule(OutboxItem item);
    // True when the entry was still waiting and is now cancelled; a send already under way goes on.
    bool undo(int number);
    // Sends every waiting entry now (the application is quitting) and completes when every entry is finished.
    QCoro::Task<> flush();
    // The entries not finished yet, waiting or sending, oldest first.
    QList<OutboxItem> unfinished() const;

private:
    struct Pending;
    void startSend(int number);
    QCoro::Task<> send(int number);
    void finish(int number, OutboxResult result);

    std::chrono::milliseconds m_undoWindow = defaultUndoWindow;
    std::map<int, std::shared_ptr<Pending>> m_entries;
    int m_next = 0;
};

extern const graph::ControllerCell<OutboxController> outboxProvider;

}  // namespace qm::app
