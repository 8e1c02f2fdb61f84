#include "app/inbox/message_list_controller.h"

#include "app/inbox/inbox_cells.h"
#include "app/inbox/thread_actions.h"
#include "app/state/mailbox_cells.h"
#include "app/state/store_cells.h"
#include "app/state/stored_mail.h"
#include "core/errors/errors.h"
#include "core/logging/app_logger.h"

#include <QSet>
#include <QStringView>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace qm::app {

using domain::MailSource;
using domain::MailSummary;
using domain::MessagePage;

namespace {

const core::AppLogger log{QStringLiteral("MessageList")};

// Summaries without a date count as the oldest possible local date.
QDateTime sortDate(const MailSummary &summary) {
    static const QDateTime undated(QDate(0, 1, 1), QTime(0, 0));
    return summary.date ? *summary.date : undated;
}

// Waits for every task even when one fails, then rethrows the first failure.
template <typename T>
QCoro::Task<QList<T>> awaitAll(std::vector<QCoro::Task<T>> tasks) {
    QList<T> results;
    std::exception_ptr failure;
    for (auto &task : tasks) {
        try {
            results.append(co_await std::move(task));
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return results;
}

}  // namespace

QList<MailSummary> MessageListController::newestFirst(QList<MailSummary> summaries) {
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const MailSummary &a, const MailSummary &b) { return sortDate(a) > sortDate(b); });
    return summaries;
}

MessageListController::EditWindow::EditWindow(MessageListController &owner)
    : m_owner(std::static_pointer_cast<MessageListController>(owner.keepAlive())),
      m_from(owner.m_editsBefore + owner.m_edits.size()) {
    ++owner.m_openWindows;
}

MessageListController::EditWindow::~EditWindow() {
    if (--m_owner->m_openWindows == 0) {
        m_owner->m_editsBefore += m_owner->m_edits.size();
        m_owner->m_edits.clear();
    }
}

QList<MailSummary> MessageListController::EditWindow::replay(QList<MailSummary> summaries) const {
    for (std::size_t i = m_from - m_owner->m_editsBefore; i < m_owner->m_edits.size(); ++i) {
        summaries = applied(m_owner->m_edits[i], std::move(summaries));
    }
    return summaries;
}

QCoro::Task<MessageListState> MessageListController::build(graph::Ref ref) {
    ++m_generation;
    const EditWindow edits(*this);
    auto waiting = ref.future(mailSourcesProvider);
    const auto sources = co_await std::move(waiting);
    const QString text = ref.watch(searchQueryProvider);
    const auto store = ref.watch(mailStoreProvider);
    // What this computer keeps is shown first; the server's answer then replaces it in place.
    MessageListState kept;
    kept.messages = text.isEmpty() ? stored::firstPage(store, sources, services::MailboxService::kPageSize)
                                   : stored::search(store, sources, text, services::MailboxService::kSearchLimit);
    if (!kept.messages.isEmpty()) {
        // The build's first wait sets the cell to loading: the kept rows are set after it.
        co_await QCoro::sleepFor(std::chrono::milliseconds{0});
        if (!mounted()) {
            co_return kept;
        }
        // Still loading, with rows to show: whoever awaits the list gets the server's answer, not these.
        MessageListState shown = kept.withMessages(edits.replay(kept.messages));
        shown.awaitingServer = true;
        setValue(graph::AsyncValue<MessageListState>::loadingWith(std::move(shown), nullptr));
    }
    // What was done offline reaches the server before its rows are read, so they show it.
    if (text.isEmpty() && store) {
        auto replaying = ThreadActions::replayQueued(ref.graph());
        co_await std::move(replaying);
    }
    MessageListState state;
    try {
        auto fetching = fetch(sources, text, store);
        state = co_await std::move(fetching);
    } catch (const core::Error &error) {
        // Unreachable (no network, no answer): the kept rows stand. Any other failure is the server's word.
        const bool unreachable = dynamic_cast<const core::IoError *>(&error) != nullptr ||
                                 dynamic_cast<const core::TimeoutError *>(&error) != nullptr;
        if (kept.messages.isEmpty() || !unreachable)
            throw;
        log.error(QStringLiteral("Showing the mail kept on this computer"), error);
        state = kept;
        state.offline = true;
    }
    if (!state.offline && !text.isEmpty()) {
        // The server searches what it holds; local hits it did not return stay (words of bodies it does not
        // search).
        QSet<QString> found;
        for (const auto &summary : std::as_const(state.messages))
            found.insert(summary.key());
        for (const auto &summary : std::as_const(kept.messages))
            if (!found.contains(summary.key()))
                state.messages.append(summary);
        state.messages = newestFirst(std::move(state.messages));
    }
    state.messages = edits.replay(std::move(state.messages));
    co_return state;
}

namespace {

// The newest page of a folder kept on this computer, after a sync brought the kept part up to date. The kept part
// is the newest messages without gaps, so the older pages start below it by sequence number.
QCoro::Task<MessagePage> syncedPage(std::shared_ptr<services::MailboxService> service, stored::Store store,
                                    MailSource source) {
    const QString email = source.account.email;
    const QString path = source.folder.path;
    services::sync::SyncOptions options;
    options.window = services::MailboxService::kPageSize;
    auto syncing = service->sync(source.account, path, stored::known(store, email, path), options);
    const services::sync::FolderSyncResult result = co_await std::move(syncing);
    if (!result.fullResyncReason.isEmpty())
        log.info(QStringLiteral("Folder loaded again"), {{QStringLiteral("reason"), result.fullResyncReason}});
    if (!stored::keepSync(store, email, path, result.delta)) {
        // The copy failed: the server's page, as without a store.
        auto paging = service->page(source.account, source.folder);
        co_return co_await std::move(paging);
    }
    MessagePage page;
    page.summaries = stored::newest(store, email, path, services::MailboxService::kPageSize);
    const qint64 exists = result.delta.state.exists;
    if (exists > page.summaries.size())
        page.nextBefore = exists - page.summaries.size();
    co_return page;
}

}  // namespace

QCoro::Task<MessageListState> MessageListController::fetch(QList<MailSource> sources, QString text,
                                                           stored::Store store) {
    const auto service = read(mailboxServiceProvider);
    MessageListState state;
    if (!text.isEmpty()) {
        // Every request starts before the first is awaited: the sources are searched in parallel.
        std::vector<QCoro::Task<QList<MailSummary>>> searches;
        for (const auto &source : sources) {
            searches.push_back(service->search(source.account, source.folder, text));
        }
        auto all = awaitAll(std::move(searches));
        const auto results = co_await std::move(all);
        QList<MailSummary> merged;
        for (const auto &result : results) {
            merged.append(result);
        }
        state.messages = newestFirst(std::move(merged));
        co_return state;
    }
    std::vector<QCoro::Task<MessagePage>> pages;
    for (const auto &source : sources) {
        pages.push_back(store ? syncedPage(service, store, source) : service->page(source.account, source.folder));
    }
    auto all = awaitAll(std::move(pages));
    const auto results = co_await std::move(all);
    QList<MailSummary> merged;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results[i].nextBefore) {
            state.cursors[cursorKey(sources[i])] = *results[i].nextBefore;
        }
        merged.append(results[i].summaries);
    }
    state.messages = newestFirst(std::move(merged));
    co_return state;
}

QCoro::Task<> MessageListController::loadMore() {
    auto self = keepAlive();
    const auto current = value();
    if (!current.hasData()) {
        co_return;
    }
    const MessageListState taken = *current.value();
    if (!taken.hasMore() || taken.loadingMore) {
        co_return;
    }
    const auto sourcesValue = read(mailSourcesProvider);
    const QList<MailSource> sources = sourcesValue.valueOrNull() ? *sourcesValue.valueOrNull() : QList<MailSource>{};
    const auto service = read(mailboxServiceProvider);
    const quint64 generation = m_generation;
    const EditWindow edits(*this);
    setData(taken.withLoadingMore(true));

    QList<MailSummary> added;
    std::map<QString, qint64> cursors;
    try {
        for (const auto &source : sources) {
            const QString key = cursorKey(source);
            const auto found = taken.cursors.find(key);
            if (found == taken.cursors.end()) {
                continue;
            }
            const std::optional<qint64> before = found->second;
            auto request = service->page(source.account, source.folder, before);
            const MessagePage page = co_await std::move(request);
            if (!self->mounted()) {
                co_return;
            }
            added.append(page.summaries);
            if (page.nextBefore) {
                cursors[key] = *page.nextBefore;
            }
        }
    } catch (const std::exception &error) {
        log.error(QStringLiteral("Could not load older messages"), error);
        if (self->mounted() && generation == m_generation && stillLoadingMore()) {
            // The rows as shown, edits made meanwhile included.
            setData(value().value()->withLoadingMore(false));
        }
        co_return;
    }
    if (!self->mounted() || generation != m_generation || !stillLoadingMore()) {
        co_return;
    }
    stored::keepSummaries(read(mailStoreProvider), added);
    // The rows as shown carry the edits made meanwhile; an older page may repeat an edited row.
    QList<MailSummary> messages = value().value()->messages;
    // A kept page sorts by date, the server's pages by sequence number: a row may be in both.
    QSet<QString> listed;
    for (const auto &summary : std::as_const(messages))
        listed.insert(summary.key());
    added.removeIf([&](const MailSummary &summary) { return listed.contains(summary.key()); });
    messages.append(edits.replay(std::move(added)));
    setData(MessageListState{newestFirst(std::move(messages)), std::move(cursors), false});
}

bool MessageListController::stillLoadingMore() const {
    const auto current = value();
    return current.hasData() && current.value()->loadingMore;
}

QList<MailSummary> MessageListController::applied(const Edit &edit, QList<MailSummary> summaries) {
    if (!edit.restored.isEmpty()) {
        QSet<QString> listed;
        for (const auto &summary : std::as_const(summaries))
            listed.insert(summary.key());
        bool added = false;
        for (const auto &summary : edit.restored) {
            if (!listed.contains(summary.key())) {
                summaries.append(summary);
                added = true;
            }
        }
        return added ? newestFirst(std::move(summaries)) : summaries;
    }
    // A key ends in the summary's uid: the uid alone rules out nearly every summary of a large list, which spares
    // building a key for each of them on every one-row edit.
    QSet<qint64> uids;
    for (const QString &key : edit.keys) {
        bool ok = false;
        const qint64 uid = QStringView(key).sliced(key.lastIndexOf(u'|') + 1).toLongLong(&ok);
        if (ok) {
            uids.insert(uid);
        }
    }
    const auto edited = [&](const MailSummary &summary) {
        return uids.contains(summary.uid) && edit.keys.contains(summary.key());
    };
    if (edit.transform) {
        for (qsizetype i = 0; i < summaries.size(); ++i) {
            if (edited(std::as_const(summaries)[i])) {
                MailSummary next = edit.transform(std::as_const(summaries)[i]);
                summaries[i] = std::move(next);
            }
        }
    } else {
        summaries.removeIf(edited);
    }
    return summaries;
}

void MessageListController::apply(const Edit &edit) {
    // Recorded first: a listener of the new value may edit again, and the order must hold in the replay.
    if (m_openWindows > 0) {
        m_edits.push_back(edit);
    }
    const auto current = value();
    if (const MessageListState *shown = current.valueOrNull()) {
        auto next = shown->withMessages(applied(edit, shown->messages));
        if (current.hasData()) {
            setData(std::move(next));
        } else {
            // Loading with the previous list (a rebuild, a refresh, a retry): that list stays on screen.
            setValue(graph::AsyncValue<MessageListState>::loadingWith(std::move(next), current.errorOrNull()));
        }
    }
}

void MessageListController::patch(const QSet<QString> &keys, const Transform &transform) {
    apply(Edit{keys, transform, {}});
}

void MessageListController::remove(const QSet<QString> &keys) {
    apply(Edit{keys, nullptr, {}});
}

void MessageListController::restore(const QList<MailSummary> &summaries) {
    if (!summaries.isEmpty())
        apply(Edit{{}, nullptr, summaries});
}

QCoro::Task<> MessageListController::refresh() {
    auto self = keepAlive();
    invalidateSelf();
    auto next = future(messageListProvider);
    co_await std::move(next);
}

QCoro::Task<> MessageListController::refreshInBackground() {
    auto self = keepAlive();
    const auto current = value();
    if (current.isLoading() || (current.hasData() && current.value()->loadingMore)) {
        co_return;
    }
    const quint64 generation = ++m_generation;
    const EditWindow edits(*this);
    try {
        auto waiting = future(mailSourcesProvider);
        const auto sources = co_await std::move(waiting);
        if (!self->mounted()) {
            co_return;
        }
        const QString text = read(searchQueryProvider);
        auto fetching = fetch(sources, text, read(mailStoreProvider));
        auto state = co_await std::move(fetching);
        if (!self->mounted() || generation != m_generation || value().isLoading()) {
            co_return;
        }
        state.messages = edits.replay(std::move(state.messages));
        setData(std::move(state));
    } catch (...) {
        // New mail shows up with the next refresh; a failed background fetch leaves the list as it is.
    }
}

}  // namespace qm::app
