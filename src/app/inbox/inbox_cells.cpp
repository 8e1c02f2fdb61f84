/*
 * Turns the signed-in accounts into what the mail window shows: each account's folders, the
 * current folder, the mail sources, the conversations filtered by category, the selection and an
 * opened message. Folders come from the store first and are listed again on the server in the
 * background; the per-account cell is invalidated only when the set differs. The sources feed the
 * message-list controller, whose loaded state is grouped into threads here, and the selection
 * cells resolve the kept keys against those threads. Opening a message reads the kept copy or asks
 * the server, marks its row read, and sanitizes its HTML on a worker thread.
 */
#include "app/inbox/inbox_cells.h"

#include "app/display/email_html.h"
#include "app/display/html_sanitizer.h"
#include "app/inbox/thread_actions.h"
#include "app/state/mailbox_cells.h"
#include "app/state/service_cells.h"
#include "app/state/store_cells.h"
#include "app/state/stored_mail.h"
#include "core/async/spawn.h"
#include "core/errors/errors.h"
#include "domain/models/folder_roles.h"
#include "domain/thread_grouper.h"

#include <qcoro/qcorofuture.h>
#include <QHash>

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace qm::app {

using domain::FolderRole;
using domain::MailFolder;
using domain::MailSource;
using domain::MailThread;

namespace {

// Groups the loaded messages into conversations, then keeps only those whose category equals the
// filter. With no filter, every conversation stays.
QList<MailThread> threadsOf(const MessageListState &state, std::optional<domain::MailCategory> category) {
    auto threads = domain::ThreadGrouper::group(state.messages);
    if (category) {
        threads.removeIf([&](const MailThread &thread) { return thread.category() != *category; });
    }
    return threads;
}

}  // namespace

// Watching the account and the picked folder makes a change of either rebuild this controller, and
// a rebuild returns the empty query.
QString SearchQueryController::build(graph::Ref ref) {
    ref.watch(activeAccountProvider);
    ref.watch(selectedFolderProvider);
    return {};
}

std::optional<MailFolder> SelectedFolderController::build(graph::Ref ref) {
    ref.watch(activeAccountProvider);
    return std::nullopt;
}

std::optional<domain::MailCategory> CategoryFilterController::build(graph::Ref ref) {
    ref.watch(mailSourcesProvider);
    return std::nullopt;
}

// Watching the sources drops the selection whenever they are recomputed, since a key of one source
// set may not be in the next.
std::optional<QString> SelectedThreadController::build(graph::Ref ref) {
    ref.watch(mailSourcesProvider);
    return std::nullopt;
}

QStringList SelectedThreadsController::build(graph::Ref ref) {
    ref.watch(mailSourcesProvider);
    return {};
}

const graph::ControllerCell<SearchQueryController> searchQueryProvider;
const graph::ControllerCell<SelectedFolderController> selectedFolderProvider;

namespace {

// Lists the account's folders on the server after the stored list was shown, keeps them, and shows them when they
// differ. Offline, the stored list simply stays.
QCoro::Task<> listFoldersAgain(graph::Graph &graph, domain::MailAccount account, QList<MailFolder> shown) {
    // Taken before the await: if the mail-copy controller is no longer mounted when the listing
    // returns, nothing is stored or invalidated.
    const auto alive = graph.controller(keepMailCopyProvider).keepAlive();
    const auto service = graph.read(mailboxServiceProvider);
    auto listing = service->folders(account);
    const QList<MailFolder> listed = co_await std::move(listing);
    if (!alive->mounted()) {
        co_return;
    }
    // Stored before the comparison, so the next build reads this listing even when nothing is
    // invalidated now.
    stored::keepFolders(graph.read(mailStoreProvider), account.email, listed);
    // The same folders in any order: a difference in order alone must not rebuild the lists (and list again).
    const auto same = [](const QList<MailFolder> &a, const QList<MailFolder> &b) {
        if (a.size() != b.size())
            return false;
        // Keyed by path. Each folder of b must find a folder of a with the same path, name and
        // role. For example, a = [Inbox, Sent] and b = [Sent, Inbox] with equal names and roles
        // are the same; a renamed folder makes them differ.
        QHash<QString, std::pair<QString, FolderRole>> byPath;
        for (const auto &folder : a)
            byPath.insert(folder.path, {folder.name, folder.role});
        return std::all_of(b.begin(), b.end(), [&](const MailFolder &folder) {
            const auto found = byPath.constFind(folder.path);
            return found != byPath.cend() && found->first == folder.name && found->second == folder.role;
        });
    };
    if (!same(listed, shown)) {
        // The rebuilt member reads the list just stored and spawns another listing, so only the
        // equality check keeps this from repeating.
        graph.invalidate(accountFoldersProvider(account.email));
    }
}

}  // namespace

const graph::AsyncCellFamily<QString, QList<MailFolder>> accountFoldersProvider{
    [](graph::Ref ref, QString email) -> QCoro::Task<QList<MailFolder>> {
        // The controller object never changes, so a change of the account list does not reload folders.
        const auto account = ref.controller(accountsProvider).byEmail(email);
        // An e-mail with no signed-in account yields an empty folder list rather than an error.
        if (!account) {
            co_return QList<MailFolder>{};
        }
        const auto store = ref.watch(mailStoreProvider);
        // The stored list paints the window at once; the server's follows. Asked once per build only: after a
        // change, the next build reads what the listing kept.
        if (const auto kept = stored::folders(store, email)) {
            // The background task gets copies of the account and of the shown list, and this build
            // returns at once without waiting for it.
            core::spawn(listFoldersAgain(ref.graph(), *account, *kept), QStringLiteral("Inbox"),
                        QStringLiteral("List folders"));
            co_return *kept;
        }
        // No stored list yet: the build waits for the server, and the result is kept so that later
        // builds take the stored path.
        const auto service = ref.read(mailboxServiceProvider);
        auto listing = service->folders(*account);
        QList<MailFolder> listed = co_await std::move(listing);
        stored::keepFolders(store, email, listed);
        co_return listed;
    }};

// With no active account (the unified view) the list is empty. Otherwise the active account's
// folders come through the family, so both cells share one load.
const graph::AsyncCell<QList<MailFolder>> foldersProvider{[](graph::Ref ref) -> QCoro::Task<QList<MailFolder>> {
    const auto active = ref.watch(activeAccountProvider);
    if (!active) {
        co_return QList<MailFolder>{};
    }
    const QString email = *active;
    auto listing = ref.future(accountFoldersProvider(email));
    co_return co_await std::move(listing);
}};

const graph::StateCell<std::optional<MailFolder>> currentFolderProvider{
    [](graph::Ref ref) -> std::optional<MailFolder> {
        if (!ref.watch(activeAccountProvider)) {
            return std::nullopt;
        }
        if (auto picked = ref.watch(selectedFolderProvider)) {
            return picked;
        }
        const auto folders = ref.watch(foldersProvider);
        // While the folders load or after they failed, the list counts as empty, so only a picked
        // folder can be current then.
        const QList<MailFolder> list = folders.hasData() ? *folders.value() : QList<MailFolder>{};
        // Order of choice: the picked folder, then the first inbox, then the first folder, then
        // none.
        if (auto inbox = firstWithRole(list, FolderRole::inbox)) {
            return inbox;
        }
        if (list.isEmpty()) {
            return std::nullopt;
        }
        return list.front();
    }};

const graph::AsyncCell<QList<MailSource>> mailSourcesProvider{[](graph::Ref ref) -> QCoro::Task<QList<MailSource>> {
    const auto accounts = ref.watch(accountsProvider);
    const auto active = ref.watch(activeAccountProvider);
    QList<MailSource> sources;
    if (!active) {
        // One account after another; an account without an inbox contributes nothing.
        for (const auto &account : accounts) {
            const QString email = account.email;
            auto listing = ref.future(accountFoldersProvider(email));
            const auto folders = co_await std::move(listing);
            if (const auto inbox = firstWithRole(folders, FolderRole::inbox)) {
                sources.append(MailSource{account, *inbox});
            }
        }
        co_return sources;
    }
    // The active e-mail may no longer be among the accounts; then found stays empty and no source
    // is added.
    std::optional<domain::MailAccount> found;
    for (const auto &account : accounts) {
        if (account.email == *active) {
            found = account;
            break;
        }
    }
    // The folder list first, so that the current folder is not taken from a list still loading.
    auto listing = ref.future(foldersProvider);
    co_await std::move(listing);
    // Read after the wait. Watching it also rebuilds the sources when the picked folder changes.
    const auto current = ref.watch(currentFolderProvider);
    if (found && current) {
        sources.append(MailSource{*found, *current});
    }
    co_return sources;
}};

// Watched before the branch, so the cell follows the current folder whichever branch returns. With
// no active account, the unified view counts as an inbox.
const graph::StateCell<bool> isInboxViewProvider{[](graph::Ref ref) {
    const auto current = ref.watch(currentFolderProvider);
    if (!ref.watch(activeAccountProvider)) {
        return true;
    }
    return current && current->role == FolderRole::inbox;
}};

const graph::ControllerCell<CategoryFilterController> categoryFilterProvider;
const graph::AsyncControllerCell<MessageListController> messageListProvider;

// Three cases. Loaded gives the threads; failed gives the error; loading passes on the threads of
// any previous list, such as the kept rows shown while the server is awaited, together with any
// previous error.
const graph::StateCell<graph::AsyncValue<QList<MailThread>>> threadsProvider{
    [](graph::Ref ref) -> graph::AsyncValue<QList<MailThread>> {
        using Value = graph::AsyncValue<QList<MailThread>>;
        // The category is watched first, so changing the filter regroups the current list without
        // reloading it.
        const auto category = ref.watch(categoryFilterProvider);
        const auto list = ref.watch(messageListProvider);
        if (list.hasData()) {
            return Value::data(threadsOf(*list.value(), category));
        }
        if (list.hasError()) {
            return Value::error(list.errorOrNull());
        }
        std::optional<QList<MailThread>> previous;
        if (list.value()) {
            previous = threadsOf(*list.value(), category);
        }
        return Value::loadingWith(std::move(previous), list.errorOrNull());
    }};

const graph::ControllerCell<SelectedThreadController> selectedThreadKeyProvider;

const graph::StateCell<std::optional<MailThread>> selectedThreadProvider{
    [](graph::Ref ref) -> std::optional<MailThread> {
        // Only the key is kept. A key whose thread has left the filtered list, or a list that has
        // not loaded yet, gives none while the key itself stays.
        const auto key = ref.watch(selectedThreadKeyProvider);
        if (!key) {
            return std::nullopt;
        }
        const auto threads = ref.watch(threadsProvider);
        if (!threads.valueOrNull()) {
            return std::nullopt;
        }
        for (const auto &thread : *threads.valueOrNull()) {
            if (thread.key() == *key) {
                return thread;
            }
        }
        return std::nullopt;
    }};

const graph::ControllerCell<SelectedThreadsController> selectedThreadKeysProvider;

const graph::StateCell<QList<MailThread>> selectedThreadsProvider{[](graph::Ref ref) -> QList<MailThread> {
    const QStringList keys = ref.watch(selectedThreadKeysProvider);
    if (keys.isEmpty()) {
        return {};
    }
    const auto threads = ref.watch(threadsProvider);
    if (!threads.valueOrNull()) {
        return {};
    }
    // Pointers into the threads value, which lives to the end of this call. Walking the keys keeps
    // their order and skips missing ones: keys [b, x, a] with threads a and b give [b, a].
    QHash<QString, const MailThread *> byKey;
    for (const auto &thread : *threads.valueOrNull()) {
        byKey.insert(thread.key(), &thread);
    }
    QList<MailThread> selected;
    for (const auto &key : keys) {
        if (const MailThread *thread = byKey.value(key)) {
            selected.append(*thread);
        }
    }
    return selected;
}};

const graph::AsyncCellFamily<domain::MailSummary, domain::MailDetail> messageDetailProvider{
    [](graph::Ref ref, domain::MailSummary summary) -> QCoro::Task<domain::MailDetail> {
        const auto account = ref.controller(accountsProvider).byEmail(summary.accountEmail);
        if (!account) {
            // An account signed out since the summary was listed fails the cell with a state
            // error.
            throw core::StateError(QStringLiteral("Account signed out"));
        }
        const auto service = ref.read(mailboxServiceProvider);
        const auto store = ref.read(mailStoreProvider);
        domain::MailDetail detail;
        if (auto kept = stored::message(store, summary)) {
            // Read here, also offline; the server still hears that it was read.
            auto reading = services::MailboxService::read(std::move(*kept), summary.copyWith(true));
            detail = co_await std::move(reading);
            // Only a message that was unread before opening sends a read flag to the server, in
            // the background, so the reading pane does not wait on the network.
            if (!summary.isSeen) {
                core::spawn(ThreadActions::markReadOnServer(ref.graph(), {summary}), QStringLiteral("Inbox"),
                            QStringLiteral("Mark a kept message read"));
            }
        } else {
            QByteArray raw;
            // The callback captures the raw bytes, so the store can keep them beside the parsed
            // detail.
            auto opening = service->open(*account, summary, [&raw](const QByteArray &bytes) { raw = bytes; });
            detail = co_await std::move(opening);
            stored::keepMessage(store, detail.summary, raw, detail);
            if (!summary.isSeen) {
                stored::keepFlags(store, {detail.summary});  // the server marked it read as it sent it
            }
        }
        // The row is patched by key on either path, but only while this cell is still mounted.
        if (!summary.isSeen && ref.mounted()) {
            const QSet<QString> keys{summary.key()};
            ref.controller(messageListProvider).patch(keys, [](const domain::MailSummary &s) {
                return s.copyWith(true);
            });
        }
        co_return detail;
    },
    graph::CellOptions{.autoDispose = true}};

// Sanitizes the HTML, then prepares the sanitized body for display. The page stays null for a
// message without HTML.
OpenedMessage withPage(domain::MailDetail detail) {
    OpenedMessage opened{std::move(detail), nullptr};
    if (opened.detail.html) {
        auto page = std::make_shared<display::SanitizedHtml>(display::sanitizeMailHtml(*opened.detail.html));
        page->body = display::prepareEmailHtml(page->body);
        opened.page = std::move(page);
    }
    return opened;
}

const graph::AsyncCellFamily<domain::MailSummary, OpenedMessage> openedMessageProvider{
    [](graph::Ref ref, domain::MailSummary summary) -> QCoro::Task<OpenedMessage> {
        auto reading = ref.future(messageDetailProvider(summary));
        domain::MailDetail detail = co_await std::move(reading);
        // A message without HTML skips the worker.
        if (!detail.html) {
            co_return OpenedMessage{std::move(detail), nullptr};
        }
        // withPage runs on the Qt thread pool, and the coroutine awaits it without blocking the
        // event loop.
        co_return co_await QtConcurrent::run(withPage, std::move(detail));
    },
    graph::CellOptions{.autoDispose = true}};

}  // namespace qm::app
