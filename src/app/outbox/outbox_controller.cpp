/*
 * Keeps each scheduled message in a numbered entry with a single-shot timer set to the undo window
 * and a shared result the caller awaits. When the timer fires, or flush runs, startSend stops the
 * timer and spawns send, which calls the send service and records sent, failed or unconfirmed;
 * undo, while the timer still runs, records cancelled instead. finish erases the entry, sets the
 * state to the number left and sets the result at most once. The map is keyed by an ever-growing
 * number, so it iterates oldest first.
 */
#include "app/outbox/outbox_controller.h"

#include "core/async/shared_result.h"
#include "core/async/spawn.h"
#include "core/logging/app_logger.h"

#include <vector>

namespace qm::app {

namespace {

const core::AppLogger log{QStringLiteral("Outbox")};

}  // namespace

const graph::ControllerCell<OutboxController> outboxProvider;

struct OutboxController::Pending {
    OutboxItem item;
    std::unique_ptr<QTimer> timer;
    // Shared so that callers' waits and flush still reach the result after finish erased the
    // entry.
    std::shared_ptr<core::SharedResult<OutboxResult>> result = std::make_shared<core::SharedResult<OutboxResult>>();
};

OutboxController::~OutboxController() = default;

int OutboxController::build(graph::Ref ref) {
    // When the graph goes, waiting timers stop and nothing more is sent.
    ref.onDispose([this] {
        for (auto &[number, pending] : m_entries) {
            pending->timer.reset();
        }
    });
    return int(m_entries.size());
}

std::pair<int, QCoro::Task<OutboxResult>> OutboxController::schedule(OutboxItem item) {
    // The first entry is 0, the next 1, and so on.
    const int number = m_next++;
    auto pending = std::make_shared<Pending>();
    pending->item = std::move(item);
    pending->timer = std::make_unique<QTimer>();
    pending->timer->setSingleShot(true);
    // The lambda captures the number, not the entry, so a finished entry is simply not found;
    // destroying the timer also drops this connection.
    QObject::connect(pending->timer.get(), &QTimer::timeout, pending->timer.get(),
                     [this, number] { startSend(number); });
    pending->timer->start(m_undoWindow);
    m_entries.emplace(number, pending);
    setState(int(m_entries.size()));
    return {number, pending->result->wait()};
}

bool OutboxController::undo(int number) {
    auto it = m_entries.find(number);
    // Once startSend stopped the timer the entry counts as sending and undo refuses it; a finished
    // entry is gone and is refused too.
    if (it == m_entries.end() || !it->second->timer || !it->second->timer->isActive()) {
        return false;
    }
    it->second->timer->stop();
    finish(number, OutboxResult::cancelled);
    return true;
}

QCoro::Task<> OutboxController::flush() {
    auto self = keepAlive();
    // Results and numbers are copied out first so sends started below can erase entries without
    // disturbing this loop or losing a result to await.
    std::vector<std::shared_ptr<core::SharedResult<OutboxResult>>> results;
    std::vector<int> waiting;
    for (auto &[number, pending] : m_entries) {
        results.push_back(pending->result);
        if (pending->timer && pending->timer->isActive()) {
            waiting.push_back(number);
        }
    }
    for (int number : waiting) {
        startSend(number);
    }
    // Entries that were already sending are awaited too, not only those started here.
    for (auto &result : results) {
        co_await result->wait();
    }
}

QList<OutboxItem> OutboxController::unfinished() const {
    QList<OutboxItem> items;
    for (const auto &[number, pending] : m_entries) {
        items.append(pending->item);
    }
    return items;
}

void OutboxController::startSend(int number) {
    auto it = m_entries.find(number);
    if (it == m_entries.end()) {
        return;
    }
    // A stopped timer is what undo and flush read as "sending".
    it->second->timer->stop();
    // Runs on by itself; the entry stays while it sends.
    core::spawn(send(number), QStringLiteral("Outbox"), QStringLiteral("Sending"));
}

QCoro::Task<> OutboxController::send(int number) {
    auto self = keepAlive();
    // The shared pointer keeps the item valid across the await.
    auto pending = m_entries.at(number);
    OutboxResult result = OutboxResult::failed;
    try {
        auto service = read(sendServiceProvider);
        co_await service->send(pending->item.account, pending->item.draft, pending->item.sentFolderPath,
                               pending->item.signature);
        result = OutboxResult::sent;
    } catch (const services::SendUnconfirmedException &error) {
        log.error(QStringLiteral("Sending not confirmed"), error);
        result = OutboxResult::unconfirmed;
    } catch (const std::exception &error) {
        log.error(QStringLiteral("Sending failed"), error);
    }
    if (!self->mounted()) {
        co_return;
    }
    finish(number, result);
}

void OutboxController::finish(int number, OutboxResult result) {
    auto it = m_entries.find(number);
    if (it == m_entries.end()) {
        return;
    }
    auto pending = it->second;
    m_entries.erase(it);
    setState(int(m_entries.size()));
    // Sets the result at most once, even if a second finish arrives.
    if (!pending->result->ready()) {
        pending->result->set(result);
    }
}

}  // namespace qm::app
