/*
 * Carries out a mail-open request, which waits in m_pending until its account is signed in.
 * process runs from open and on every non-empty account list; it takes the request only when its
 * account is known, switches an active account to it, clears folder, search and category filter,
 * and refreshes the message list until loading settles. It then selects the conversation holding
 * the requested message and publishes a message key as the state.
 */
#include "app/opener/mail_opener.h"

#include "app/inbox/inbox_cells.h"
#include "app/state/service_cells.h"
#include "core/async/spawn.h"
#include "core/logging/app_logger.h"

namespace qm::app {

using domain::MailAccount;
using domain::MailOpenRequest;
using domain::MailThread;

namespace {

const core::AppLogger &logger() {
    static const core::AppLogger log{QStringLiteral("MailOpener")};
    return log;
}

// Both account and uid must match, since two accounts may use the same uid.
std::optional<MailThread> threadHolding(const QList<MailThread> &threads, const QString &account, qint64 uid) {
    for (const MailThread &thread : threads) {
        for (const auto &summary : thread.messages()) {
            if (summary.accountEmail == account && summary.uid == uid) {
                return thread;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

const graph::ControllerCell<MailOpener> mailOpenerProvider;

std::optional<QString> MailOpener::build(graph::Ref ref) {
    ref.listen(accountsProvider, [this](const std::optional<QList<MailAccount>> &, const QList<MailAccount> &accounts) {
        // An empty list cannot match any request, so no processing starts.
        if (!accounts.isEmpty()) {
            core::spawn(process(), QStringLiteral("MailOpener"), QStringLiteral("Opening a message"));
        }
    });
    return std::nullopt;
}

QCoro::Task<> MailOpener::open(MailOpenRequest request) {
    // Only the latest request is kept; a waiting earlier one is dropped unprocessed.
    m_pending = std::move(request);
    auto processing = process();
    co_await std::move(processing);
}

QCoro::Task<> MailOpener::process() {
    auto self = keepAlive();
    if (!m_pending || !controller(accountsProvider).byEmail(m_pending->account)) {
        co_return;
    }
    // Taken out before the first await, so another process started meanwhile finds nothing and
    // cannot run the same request twice.
    const MailOpenRequest request = *std::exchange(m_pending, std::nullopt);

    // Only an existing active-account choice is switched; an unset one stays unset.
    if (read(activeAccountProvider)) {
        controller(activeAccountProvider).set(request.account);
    }
    controller(selectedFolderProvider).set(std::nullopt);
    controller(searchQueryProvider).search(QString());
    controller(categoryFilterProvider).set(std::nullopt);

    try {
        auto refreshing = controller(messageListProvider).refresh();
        co_await std::move(refreshing);
        // A sign-in that triggered this request also recomputes the sources, which starts the list over: the
        // conversation is looked up in the list that load brings.
        while (self->mounted() && read(messageListProvider).isLoading()) {
            auto settling = future(messageListProvider);
            co_await std::move(settling);
        }
    } catch (const core::Error &error) {
        logger().error(QStringLiteral("Could not load the inbox for a notification"), error);
        co_return;
    }
    // A request without a uid ends after showing the inbox; there is nothing to select.
    if (!self->mounted() || !request.uid) {
        co_return;
    }
    const auto threads = read(threadsProvider);
    if (!threads.hasData()) {
        co_return;
    }
    const std::optional<MailThread> thread = threadHolding(*threads.value(), request.account, *request.uid);
    if (!thread) {
        co_return;
    }
    controller(selectedThreadKeyProvider).select(thread);
    // The key of the conversation's last message, not necessarily the one requested.
    setState(thread->messages().last().key());
}

}  // namespace qm::app
