#pragma once

#include "domain/models/mail_summary.h"
#include "domain/models/message_page.h"

#include <QList>
#include <QString>

#include <map>

namespace qm::app {

// What the message list shows: every summary loaded so far over all sources, newest first, and a paging
// cursor for each source that still has older mail.
struct MessageListState {
    QList<domain::MailSummary> messages;
    std::map<QString, qint64> cursors;  // by cursorKey(source); no entry once a source reached its oldest mail
    bool loadingMore = false;
    // The server could not be reached: the rows are the ones kept on this computer.
    bool offline = false;
    // The rows kept on this computer, shown while the server's answer is on its way.
    bool awaitingServer = false;

    bool hasMore() const { return !cursors.empty(); }
    MessageListState withMessages(QList<domain::MailSummary> list) const {
        return {std::move(list), cursors, loadingMore, offline, awaitingServer};
    }
    MessageListState withLoadingMore(bool loading) const {
        return {messages, cursors, loading, offline, awaitingServer};
    }
};

// "email|folder path": identifies a source among the cursors.
inline QString cursorKey(const domain::MailSource &source) {
    return source.account.email + QLatin1Char('|') + source.folder.path;
}

}  // namespace qm::app
