#include "app/inbox/message_list_controller.h"

#include "app/inbox/inbox_cells.h"
#include "app/state/mailbox_cells.h"
#include "core/logging/app_logger.h"

#include <algorithm>
#include <exception>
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

QCoro::Task<MessageListState> MessageListController::build(graph::Ref ref) {
    auto waiting = ref.future(mailSourcesProvider);
    const auto sources = co_await std::move(waiting);
    const QString text = ref.watch(searchQueryProvider);
    auto fetching = fetch(sources, text);
    co_return co_await std::move(fetching);
}

QCoro::Task<MessageListState> MessageListController::fetch(QList<MailSource> sources, QString text) {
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
        pages.push_back(service->page(source.account, source.folder));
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
        if (self->mounted() && stillLoadingMore()) {
            setData(taken);
        }
        co_return;
    }
    if (!self->mounted() || !stillLoadingMore()) {
        co_return;
    }
    QList<MailSummary> messages = taken.messages;
    messages.append(added);
    setData(MessageListState{newestFirst(std::move(messages)), std::move(cursors), false});
}

bool MessageListController::stillLoadingMore() const {
    // A rebuild started meanwhile owns the value now.
    const auto current = value();
    return current.hasData() && current.value()->loadingMore;
}

void MessageListController::patch(const QSet<QString> &keys, const Transform &transform) {
    // While a build runs, its result replaces the list anyway.
    const auto current = value();
    if (!current.hasData()) {
        return;
    }
    QList<MailSummary> messages;
    messages.reserve(current.valueOrNull()->messages.size());
    for (const auto &summary : current.valueOrNull()->messages) {
        messages.append(keys.contains(summary.key()) ? transform(summary) : summary);
    }
    setData(current.valueOrNull()->withMessages(std::move(messages)));
}

void MessageListController::remove(const QSet<QString> &keys) {
    // While a build runs, its result replaces the list anyway.
    const auto current = value();
    if (!current.hasData()) {
        return;
    }
    QList<MailSummary> kept = current.valueOrNull()->messages;
    kept.removeIf([&](const MailSummary &summary) { return keys.contains(summary.key()); });
    setData(current.valueOrNull()->withMessages(std::move(kept)));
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
    try {
        auto waiting = future(mailSourcesProvider);
        const auto sources = co_await std::move(waiting);
        if (!self->mounted()) {
            co_return;
        }
        const QString text = read(searchQueryProvider);
        auto fetching = fetch(sources, text);
        auto state = co_await std::move(fetching);
        if (!self->mounted() || value().isLoading()) {
            co_return;
        }
        setData(std::move(state));
    } catch (...) {
        // New mail shows up with the next refresh; a failed background fetch leaves the list as it is.
    }
}

}  // namespace qm::app
