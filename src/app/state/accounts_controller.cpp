/*
 * Keeps the list of signed-in accounts and derives which one is shown. Sign-in replaces any entry
 * with the same e-mail and makes the account active. Sign-out closes the session, deletes the
 * password and the stored entry, and clears the account's local mail in steps before dropping it
 * from the list. The active account is rebuilt whenever the list changes: the sole account, or
 * none.
 */
#include "app/state/accounts_controller.h"

#include "app/state/service_cells.h"
#include "app/state/store_cells.h"
#include "app/state/stored_mail.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace qm::app {

using domain::MailAccount;

namespace {

// Takes the list by value and returns it without every entry whose e-mail matches exactly.
QList<MailAccount> without(QList<MailAccount> accounts, const QString &email) {
    accounts.removeIf([&](const MailAccount &a) { return a.email == email; });
    return accounts;
}

}  // namespace

QList<MailAccount> AccountsController::build(graph::Ref) {
    return {};
}

bool AccountsController::restore() {
    const auto accounts = read(accountRepositoryProvider)->all();
    setState(accounts);
    return !accounts.isEmpty();
}

void AccountsController::signedIn(const MailAccount &account) {
    // Groups the list change and the active-account change under one batch of the graph's core.
    graph::detail::Batch batch(graph().core());
    auto accounts = without(state(), account.email);
    accounts.append(account);
    setState(accounts);
    controller(activeAccountProvider).set(account.email);
}

QCoro::Task<bool> AccountsController::signOut(MailAccount account) {
    // Held across the awaits so that mounted() can still be asked after them, since each await may
    // outlive the controller's cell.
    auto self = keepAlive();
    const auto pool = read(sessionPoolProvider);
    const auto credentials = read(credentialStoreProvider);
    const auto repository = read(accountRepositoryProvider);
    co_await pool->close(account.email);
    co_await credentials->deletePassword(account.email);
    repository->remove(account.email);
    if (!self->mounted()) {
        co_return false;
    }
    // Nothing of a signed-out account stays on this computer. In steps: a large copy takes seconds to remove.
    if (const auto store = read(mailStoreProvider)) {
        while (stored::forgetAccountPart(store, account.email)) {
            // A zero-length sleep gives the event loop a turn between steps, so the interface
            // keeps running while a large copy is removed.
            co_await QCoro::sleepFor(std::chrono::milliseconds{0});
        }
        if (!self->mounted()) {
            co_return false;
        }
    }
    const auto remaining = without(state(), account.email);
    setState(remaining);
    co_return !remaining.isEmpty();
}

std::optional<MailAccount> AccountsController::byEmail(const QString &email) const {
    for (const auto &account : state()) {
        if (account.email == email) {
            return account;
        }
    }
    return std::nullopt;
}

std::optional<QString> ActiveAccountController::build(graph::Ref ref) {
    const auto accounts = ref.watch(accountsProvider);
    // Two or more accounts, or none, give the unified view.
    if (accounts.size() == 1) {
        return accounts.front().email;
    }
    return std::nullopt;
}

}  // namespace qm::app
