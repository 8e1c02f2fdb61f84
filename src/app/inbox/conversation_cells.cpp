#include "app/inbox/conversation_cells.h"

#include "app/inbox/inbox_cells.h"
#include "app/state/mailbox_cells.h"
#include "app/state/service_cells.h"

#include <algorithm>

namespace qm::app {

namespace {

// Bounds the server search; the newest messages' own ids come first, so their replies are the ones found.
constexpr qsizetype kSearchedIds = 20;

}  // namespace

const graph::AsyncCellFamily<ConversationQuery, QList<domain::MailSummary>> sentRepliesProvider{
    [](graph::Ref ref, ConversationQuery query) -> QCoro::Task<QList<domain::MailSummary>> {
        const auto account = ref.controller(accountsProvider).byEmail(query.accountEmail);
        if (!account || query.ids.isEmpty()) {
            co_return QList<domain::MailSummary>{};
        }
        auto listing = ref.future(accountFoldersProvider(query.accountEmail));
        const QList<domain::MailFolder> folders = co_await std::move(listing);
        const auto sent = std::find_if(folders.cbegin(), folders.cend(), [](const domain::MailFolder &folder) {
            return folder.role == domain::FolderRole::sent;
        });
        if (sent == folders.cend()) {
            co_return QList<domain::MailSummary>{};
        }
        const auto service = ref.read(mailboxServiceProvider);
        auto searching = service->related(*account, sent->path, query.ids.forSearch(kSearchedIds));
        QList<domain::MailSummary> found = co_await std::move(searching);
        // The server matched substrings of the headers; keep what really names one of the ids.
        found.removeIf([&](const domain::MailSummary &message) { return !query.ids.contains(message); });
        co_return found;
    },
    graph::CellOptions{.autoDispose = true}};

}  // namespace qm::app
