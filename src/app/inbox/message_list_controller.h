#pragma once

#include "app/inbox/message_list_state.h"
#include "core/graph/graph.h"
#include "domain/models/mail_summary.h"
#include "domain/models/message_page.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace qm::app {

// Owns the merged message list over all mail sources: newest pages in parallel, older pages on demand, local
// edits applied at once. Keeps nothing of its own beyond the cell's value.
class MessageListController : public graph::AsyncController<MessageListState> {
public:
    using Transform = std::function<domain::MailSummary(const domain::MailSummary &)>;

    QCoro::Task<MessageListState> build(graph::Ref ref) override;

    // Appends the next older page of each source that has one, one source after another. Harmless when nothing
    // is loaded, nothing is left or a load is already running; a failure is logged and the list left as it was.
    QCoro::Task<> loadMore();
    // Replaces the summaries with these keys in place; no re-sorting.
    void patch(const QSet<QString> &keys, const Transform &transform);
    void remove(const QSet<QString> &keys);
    // Builds again from scratch; fails when the new build fails.
    QCoro::Task<> refresh();
    // Fetches the newest pages again while the old list stays shown; failures are dropped.
    QCoro::Task<> refreshInBackground();

    // Sorted by date, newest first; a summary without a date after every dated one.
    static QList<domain::MailSummary> newestFirst(QList<domain::MailSummary> summaries);

private:
    bool stillLoadingMore() const;
    QCoro::Task<MessageListState> fetch(QList<domain::MailSource> sources, QString text);
};

}  // namespace qm::app
