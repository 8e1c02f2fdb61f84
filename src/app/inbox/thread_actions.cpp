#include "app/inbox/thread_actions.h"

#include "app/compose/message_actions.h"
#include "app/display/folder_label.h"
#include "app/inbox/inbox_cells.h"
#include "app/inbox/pending_actions.h"
#include "app/shell/message_host.h"
#include "app/shell/ui_language.h"
#include "app/state/mailbox_cells.h"
#include "app/state/service_cells.h"
#include "app/state/store_cells.h"
#include "app/state/stored_mail.h"
#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "domain/models/folder_roles.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace qm::app {

using domain::FolderRole;
using domain::MailAccount;
using domain::MailAction;
using domain::MailFolder;
using domain::MailSummary;
using domain::MailThread;
using services::MailboxService;

namespace {

const core::AppLogger log{QStringLiteral("ThreadActions")};

// What the server is asked to do for one account's share of a thread.
using Operation = std::function<QCoro::Task<>(MailAccount, QList<MailSummary>)>;

struct AccountGroup {
    QString email;
    QList<MailSummary> messages;
};

// By account e-mail, accounts in the order they first appear.
QList<AccountGroup> groupByAccount(const QList<MailSummary> &messages) {
    QList<AccountGroup> groups;
    for (const auto &message : messages) {
        const auto found = std::find_if(groups.begin(), groups.end(),
                                        [&](const AccountGroup &group) { return group.email == message.accountEmail; });
        if (found == groups.end()) {
            groups.append(AccountGroup{message.accountEmail, {message}});
        } else {
            found->messages.append(message);
        }
    }
    return groups;
}

QSet<QString> keysOf(const QList<MailSummary> &messages) {
    QSet<QString> keys;
    for (const auto &message : messages) {
        keys.insert(message.key());
    }
    return keys;
}

MessageListController::Transform seenAs(bool seen) {
    return [seen](const MailSummary &summary) { return summary.copyWith(seen); };
}

MessageListController::Transform flaggedAs(bool flagged) {
    return [flagged](const MailSummary &summary) { return summary.copyWith(std::nullopt, flagged); };
}

// Archive and delete-to-trash are moves; deleting what already is in Trash (or with no Trash at all) is final.
QCoro::Task<> moveAway(graph::Graph &graph, std::shared_ptr<MailboxService> service, MailAccount account,
                       QList<MailSummary> messages, MailAction action) {
    const QString email = account.email;
    auto listing = graph.future(accountFoldersProvider(email));
    const QList<MailFolder> folders = co_await std::move(listing);
    const FolderRole role = action == MailAction::archive ? FolderRole::archive : FolderRole::trash;
    const std::optional<MailFolder> target = firstWithRole(folders, role);

    QList<MailSummary> inTarget;
    QList<MailSummary> others;
    for (const auto &message : messages) {
        if (target && message.folderPath == target->path) {
            inTarget.append(message);
        } else {
            others.append(message);
        }
    }
    if (target && !others.isEmpty()) {
        const QString targetPath = target->path;
        auto moving = service->move(account, others, targetPath);
        co_await std::move(moving);
    }
    if (action == MailAction::delete_) {
        const QList<MailSummary> doomed = target ? inTarget : messages;
        if (!doomed.isEmpty()) {
            auto deleting = service->deletePermanently(account, doomed);
            co_await std::move(deleting);
        }
    } else if (!target) {
        throw core::StateError(QStringLiteral("No Archive folder"));
    }
}

// Plain functions build the operations, so that no capturing lambda is made inside a coroutine's co_await.
Operation setSeenOperation(std::shared_ptr<MailboxService> service, bool seen) {
    return [service, seen](MailAccount account, QList<MailSummary> messages) {
        return service->setSeen(std::move(account), std::move(messages), seen);
    };
}

Operation setFlaggedOperation(std::shared_ptr<MailboxService> service, bool flagged) {
    return [service, flagged](MailAccount account, QList<MailSummary> messages) {
        return service->setFlagged(std::move(account), std::move(messages), flagged);
    };
}

Operation moveAwayOperation(graph::Graph &graph, std::shared_ptr<MailboxService> service, MailAction action) {
    return [&graph, service, action](MailAccount account, QList<MailSummary> messages) {
        return moveAway(graph, service, std::move(account), std::move(messages), action);
    };
}

void reportFailure(graph::Graph &graph, const std::exception_ptr &failure, bool graphAlive) {
    log.error(QStringLiteral("Action failed"), failure);
    if (!graphAlive) {
        return;  // the client is shutting down: nothing left to reload or tell
    }
    // The reload replaces the optimistic change with what the server holds.
    graph.invalidate(messageListProvider);
    if (MessageHost *host = messengerKey().current()) {
        const auto &texts = uiTexts(graph);
        host->show(Notice{texts.actionFailed(), std::chrono::seconds{4}, std::nullopt});
    }
}

// What a queued action is called in the store, and the folder a move goes to.
struct Queued {
    QString kind;
    QString target;
};

bool unreachable(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const core::IoError &) {
        return true;
    } catch (const core::TimeoutError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// What the server confirmed, written to the kept copy at once: it then shows it also before the next sync.
void keepDone(graph::Graph &graph, const Queued &done, const QList<MailSummary> &messages) {
    const auto store = graph.read(mailStoreProvider);
    if (!store) {
        return;
    }
    QList<MailSummary> changed;
    for (const auto &message : messages) {
        if (done.kind == QLatin1String("seen") || done.kind == QLatin1String("unseen")) {
            changed.append(message.copyWith(done.kind == QLatin1String("seen")));
        } else if (done.kind == QLatin1String("flag") || done.kind == QLatin1String("unflag")) {
            changed.append(message.copyWith(std::nullopt, done.kind == QLatin1String("flag")));
        }
    }
    if (changed.isEmpty()) {
        stored::forget(store, messages);  // moved, archived or deleted: gone from its folder
    } else {
        stored::keepFlags(store, changed);
    }
}

// Keeps the groups for later, one entry per folder, in order. False when there is no store to keep them in.
bool queue(graph::Graph &graph, const Queued &queued, const QList<AccountGroup> &groups) {
    const auto store = graph.read(mailStoreProvider);
    if (!store) {
        return false;
    }
    try {
        for (const AccountGroup &group : groups) {
            for (const auto &folder : services::groupByFolder(group.messages)) {
                data::store::QueuedAction action;
                action.account = group.email;
                action.kind = queued.kind;
                action.folderPath = folder.folderPath;
                action.uids = folder.uids;
                action.target = queued.target;
                store->enqueue(action);
            }
        }
    } catch (const std::exception &error) {
        log.error(QStringLiteral("Could not keep an action for later"), error);
        return false;
    }
    return true;
}

// Runs the operation per account group; the first failure stops the rest and reloads the list. Groups of
// accounts that are no longer signed in are skipped: their local change stays until the next reload. Without a
// network the change stays as shown, and what the server has not heard of yet waits in the store's queue.
QCoro::Task<> guard(graph::Graph &graph, Operation operation, QList<MailSummary> messages, Queued queued) {
    // The list's controller lives as long as the graph's cells; once it is unmounted the graph is not touched.
    const auto alive = graph.controller(messageListProvider).keepAlive();
    const QList<AccountGroup> groups = groupByAccount(messages);
    std::exception_ptr failure;
    qsizetype done = 0;
    try {
        for (const AccountGroup &group : groups) {
            if (!alive->mounted()) {
                co_return;
            }
            const std::optional<MailAccount> account = graph.controller(accountsProvider).byEmail(group.email);
            if (account) {
                auto step = operation(*account, group.messages);
                co_await std::move(step);
                if (alive->mounted()) {
                    keepDone(graph, queued, group.messages);
                }
            }
            ++done;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    if (alive->mounted() && unreachable(failure) && queue(graph, queued, groups.mid(done))) {
        log.error(QStringLiteral("Kept an action until the server can be reached"), failure);
        co_return;
    }
    reportFailure(graph, failure, alive->mounted());
}

// The operation a queued action stands for; none for a kind this version does not know.
std::optional<Operation> operationFor(graph::Graph &graph, const std::shared_ptr<MailboxService> &service,
                                      const data::store::QueuedAction &action);

QList<MailSummary> messagesOf(const QList<MailThread> &threads) {
    QList<MailSummary> all;
    for (const auto &thread : threads) {
        all.append(thread.messages().toList());
    }
    return all;
}

QCoro::Task<> moveInto(std::shared_ptr<MailboxService> service, MailAccount account, QList<MailSummary> messages,
                       QString targetPath) {
    messages.removeIf([&](const MailSummary &message) { return message.folderPath == targetPath; });
    if (messages.isEmpty()) {
        co_return;
    }
    auto moving = service->move(account, messages, targetPath);
    co_await std::move(moving);
}

Operation moveIntoOperation(std::shared_ptr<MailboxService> service, QString targetPath) {
    return [service, targetPath](MailAccount account, QList<MailSummary> messages) {
        return moveInto(service, std::move(account), std::move(messages), targetPath);
    };
}

// Archive, delete and move: the rows go at once, and so does the reading pane's selection if it was one of
// them. The server hears of it once the undo window is over; an undo puts the rows back as they were.
QCoro::Task<> removeWithUndo(graph::Graph &graph, QList<MailThread> threads, QString notice, Operation operation,
                             Queued queued) {
    auto &list = graph.controller(messageListProvider);
    // Only what is still listed: a second press, a menu left open or a stale selection must not move mail
    // that already went (the server would refuse, and the list would reload for nothing).
    const auto listed = graph.read(messageListProvider);
    if (const MessageListState *state = listed.valueOrNull()) {
        const QSet<QString> shown = keysOf(state->messages);
        threads.removeIf([&](const MailThread &thread) {
            return std::none_of(thread.messages().begin(), thread.messages().end(),
                                [&](const MailSummary &message) { return shown.contains(message.key()); });
        });
        if (threads.isEmpty()) {
            co_return;
        }
    }
    const QList<MailSummary> all = messagesOf(threads);
    list.remove(keysOf(all));
    const std::optional<QString> selected = graph.read(selectedThreadKeyProvider);
    const auto wasSelected = std::find_if(threads.cbegin(), threads.cend(),
                                          [&](const MailThread &thread) { return selected == thread.key(); });
    const std::optional<MailThread> reselect =
        wasSelected == threads.cend() ? std::nullopt : std::optional<MailThread>(*wasSelected);
    if (reselect) {
        graph.controller(selectedThreadKeyProvider).select(std::nullopt);
    }
    const auto listAlive = list.keepAlive();
    const auto pending =
        std::static_pointer_cast<PendingActionsController>(graph.controller(pendingActionsProvider).keepAlive());
    auto held = pending->hold();
    const int number = held.first;
    // The entry ends however this coroutine ends, so quitting never waits for it in vain.
    const auto finish = qScopeGuard([pending, number] { pending->done(number); });
    if (pending->undoWindow().count() > 0) {
        showNotice(Notice{notice, pending->undoWindow(),
                          NoticeAction{uiTexts(graph).undo(), [pending, number] { pending->undo(number); }}});
    }
    const bool go = co_await std::move(held.second);
    if (!go) {
        // Undone: nothing reached the server; the conversations come back as they were.
        if (pending->mounted() && listAlive->mounted()) {
            list.restore(all);
            if (reselect) {
                graph.controller(selectedThreadKeyProvider).select(reselect);
            }
        }
        co_return;
    }
    auto guarded = guard(graph, std::move(operation), all, std::move(queued));
    co_await std::move(guarded);
}

std::optional<Operation> operationFor(graph::Graph &graph, const std::shared_ptr<MailboxService> &service,
                                      const data::store::QueuedAction &action) {
    if (action.kind == QLatin1String("seen") || action.kind == QLatin1String("unseen"))
        return setSeenOperation(service, action.kind == QLatin1String("seen"));
    if (action.kind == QLatin1String("flag") || action.kind == QLatin1String("unflag"))
        return setFlaggedOperation(service, action.kind == QLatin1String("flag"));
    if (action.kind == QLatin1String("move") && !action.target.isEmpty())
        return moveIntoOperation(service, action.target);
    if (action.kind == QLatin1String("archive"))
        return moveAwayOperation(graph, service, MailAction::archive);
    if (action.kind == QLatin1String("delete"))
        return moveAwayOperation(graph, service, MailAction::delete_);
    return std::nullopt;
}

}  // namespace

QCoro::Task<> ThreadActions::markReadOnServer(graph::Graph &graph, QList<MailSummary> messages) {
    const auto service = graph.read(mailboxServiceProvider);
    auto guarded =
        guard(graph, setSeenOperation(service, true), std::move(messages), Queued{QStringLiteral("seen"), {}});
    co_await std::move(guarded);
}

QCoro::Task<> ThreadActions::replayQueued(graph::Graph &graph) {
    const auto store = graph.read(mailStoreProvider);
    if (!store) {
        co_return;
    }
    // Not the list's controller: the list's own build calls this.
    const auto alive = graph.controller(keepMailCopyProvider).keepAlive();
    const auto service = graph.read(mailboxServiceProvider);
    for (const MailAccount &account : graph.read(accountsProvider)) {
        QList<data::store::QueuedAction> actions;
        try {
            actions = store->queued(account.email);
        } catch (const std::exception &error) {
            log.error(QStringLiteral("Could not read the actions kept for later"), error);
            co_return;
        }
        for (const auto &action : actions) {
            const auto operation = operationFor(graph, service, action);
            QList<MailSummary> messages;
            for (const quint32 uid : action.uids) {
                MailSummary summary;
                summary.accountEmail = account.email;
                summary.folderPath = action.folderPath;
                summary.uid = uid;
                messages.append(summary);
            }
            std::exception_ptr failure;
            if (operation) {
                try {
                    auto step = (*operation)(account, messages);
                    co_await std::move(step);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (!alive->mounted()) {
                co_return;
            }
            if (failure && unreachable(failure)) {
                break;  // still offline: the rest waits, in order
            }
            if (failure) {
                // Refused for good (the mail is gone, the folder too): kept, it would block every later action.
                log.error(QStringLiteral("Dropped an action kept for later"), failure);
            }
            try {
                store->dequeue(action.id);
            } catch (const std::exception &error) {
                log.error(QStringLiteral("Could not clear an action kept for later"), error);
                co_return;
            }
        }
    }
}

QCoro::Task<> ThreadActions::run(graph::Graph &graph, MailThread thread, MailAction action) {
    auto many = runMany(graph, QList<MailThread>{std::move(thread)}, action);
    co_await std::move(many);
}

QCoro::Task<> ThreadActions::runMany(graph::Graph &graph, QList<MailThread> threads, MailAction action) {
    if (action == MailAction::none || threads.isEmpty()) {
        co_return;
    }
    auto &list = graph.controller(messageListProvider);
    const auto service = graph.read(mailboxServiceProvider);
    const QList<MailSummary> all = messagesOf(threads);

    if (action == MailAction::toggleRead) {
        // Any unread message makes every thread read; fully read threads become unread.
        const bool seen = std::any_of(threads.cbegin(), threads.cend(), [](const auto &t) { return t.hasUnread(); });
        list.patch(keysOf(all), seenAs(seen));
        auto operation = setSeenOperation(service, seen);
        auto guarded = guard(graph, std::move(operation), all,
                             Queued{seen ? QStringLiteral("seen") : QStringLiteral("unseen"), {}});
        co_await std::move(guarded);
        co_return;
    }

    if (action == MailAction::togglePin) {
        // Pinning flags only each thread's newest message; unpinning clears every flag the threads carry.
        const bool pin = std::any_of(threads.cbegin(), threads.cend(), [](const auto &t) { return !t.isPinned(); });
        QList<MailSummary> concerned;
        for (const auto &thread : threads) {
            if (pin) {
                if (!thread.isPinned()) {
                    concerned.append(thread.latest());
                }
                continue;
            }
            for (const auto &message : thread.messages()) {
                if (message.isFlagged) {
                    concerned.append(message);
                }
            }
        }
        list.patch(keysOf(concerned), flaggedAs(pin));
        auto operation = setFlaggedOperation(service, pin);
        auto guarded = guard(graph, std::move(operation), concerned,
                             Queued{pin ? QStringLiteral("flag") : QStringLiteral("unflag"), {}});
        co_await std::move(guarded);
        co_return;
    }

    const auto &texts = uiTexts(graph);
    const int count = int(threads.size());
    const QString notice =
        action == MailAction::archive ? texts.conversationsArchived(count) : texts.conversationsDeleted(count);
    auto removing = removeWithUndo(
        graph, std::move(threads), notice, moveAwayOperation(graph, service, action),
        Queued{action == MailAction::archive ? QStringLiteral("archive") : QStringLiteral("delete"), {}});
    co_await std::move(removing);
}

QCoro::Task<> ThreadActions::move(graph::Graph &graph, QList<MailThread> threads, MailFolder target) {
    if (threads.isEmpty()) {
        co_return;
    }
    if (!accountOf(threads)) {
        throw core::StateError(QStringLiteral("A move stays within one account"));
    }
    const auto service = graph.read(mailboxServiceProvider);
    const QString notice =
        uiTexts(graph).conversationsMoved(int(threads.size()), display::labelFor(target, uiTexts(graph)));
    auto removing = removeWithUndo(graph, std::move(threads), notice, moveIntoOperation(service, target.path),
                                   Queued{QStringLiteral("move"), target.path});
    co_await std::move(removing);
}

std::optional<QString> ThreadActions::accountOf(const QList<MailThread> &threads) {
    std::optional<QString> account;
    for (const auto &thread : threads) {
        for (const auto &message : thread.messages()) {
            if (account && *account != message.accountEmail) {
                return std::nullopt;
            }
            account = message.accountEmail;
        }
    }
    return account;
}

QCoro::Task<> ThreadActions::respond(QObject *requester, graph::Graph &graph, MailThread thread, Response response) {
    const QPointer<QObject> alive(requester);
    auto loading = graph.future(messageDetailProvider(thread.latest()));
    domain::MailDetail detail = co_await std::move(loading);
    if (!alive) {
        co_return;
    }
    if (response == Response::forward) {
        auto forwarding = MessageActions::forward(requester, graph, std::move(detail));
        co_await std::move(forwarding);
        co_return;
    }
    auto replying = MessageActions::reply(graph, std::move(detail), response == Response::replyAll);
    co_await std::move(replying);
}

}  // namespace qm::app
