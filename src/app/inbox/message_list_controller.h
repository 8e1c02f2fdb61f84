#pragma once

#include "app/inbox/message_list_state.h"
#include "app/state/stored_mail.h"
#include "core/graph/graph.h"
#include "domain/models/mail_summary.h"
#include "domain/models/message_page.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace qm::app {

// Owns the merged message list over all mail sources: newest pages in parallel, older pages on demand, local
// edits applied at once. Besides the cell's value it keeps only the edits made while a fetch is under way, so
// that the fetch's result carries them too.
class MessageListController : public graph::AsyncController<MessageListState> {
public:
    using Transform = std::function<domain::MailSummary(const domain::MailSummary &)>;

    QCoro::Task<MessageListState> build(graph::Ref ref) override;

    // Appends the next older page of each source that has one, one source after another. Harmless when nothing
    // is loaded, nothing is left or a load is already running; a failure is logged and the list left as it was.
    QCoro::Task<> loadMore();
    // Replaces the summaries with these keys in place; no re-sorting. Applied to the list shown, also while
    // it reloads, and again to the result of every fetch that was running when the edit was made: the page
    // requests of that fetch went out before the server heard of the edit.
    void patch(const QSet<QString> &keys, const Transform &transform);
    void remove(const QSet<QString> &keys);
    // Puts removed summaries back in date order (an undone archive or delete); keys already listed stay as they are.
    void restore(const QList<domain::MailSummary> &summaries);
    // Builds again from scratch; fails when the new build fails.
    QCoro::Task<> refresh();
    // Fetches the newest pages again while the old list stays shown; failures are dropped.
    QCoro::Task<> refreshInBackground();

    // Sorted by date, newest first; a summary without a date after every dated one.
    static QList<domain::MailSummary> newestFirst(QList<domain::MailSummary> summaries);

private:
    // One patch (with a transform), remove (without), or restore (with summaries).
    struct Edit {
        QSet<QString> keys;
        Transform transform;
        QList<domain::MailSummary> restored;
    };

    // The edits made from its opening on, kept while it lives. Fetches hold one each.
    class EditWindow {
    public:
        explicit EditWindow(MessageListController &owner);
        ~EditWindow();
        EditWindow(const EditWindow &) = delete;
        EditWindow &operator=(const EditWindow &) = delete;
        // The summaries with every edit made since the window opened applied, in order.
        QList<domain::MailSummary> replay(QList<domain::MailSummary> summaries) const;

    private:
        std::shared_ptr<MessageListController> m_owner;
        quint64 m_from;
    };

    void apply(const Edit &edit);
    // Writes an edit of the shown rows through to the mail kept on this computer.
    void keep(const Edit &edit, const QList<domain::MailSummary> &before, const QList<domain::MailSummary> &after);
    static QList<domain::MailSummary> applied(const Edit &edit, QList<domain::MailSummary> summaries);
    bool stillLoadingMore() const;
    // With a store, the newest pages come from it once a sync brought it up to date.
    QCoro::Task<MessageListState> fetch(QList<domain::MailSource> sources, QString text, stored::Store store);

    std::vector<Edit> m_edits;  // recorded only while a window is open
    quint64 m_editsBefore = 0;  // number of edits already dropped from the front of m_edits
    int m_openWindows = 0;
    // Counts wholesale replacements started (builds and background refreshes): an older fetch that finishes
    // after a newer one started must not overwrite it.
    quint64 m_generation = 0;
};

}  // namespace qm::app
