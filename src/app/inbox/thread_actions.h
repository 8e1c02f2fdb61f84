#pragma once

#include "core/graph/graph.h"
#include "domain/models/mail_action.h"
#include "domain/models/mail_folder.h"
#include "domain/models/mail_thread.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

namespace qm::app {

// Applies one action to a whole conversation. The message list changes at once; the server follows, one account
// after another in the order the accounts first appear in the thread. When anything fails, the list is reloaded
// from the server (undoing the local change) and the user is told so.
class ThreadActions {
public:
    // Completes once the server took the change, or once a failure started the reload. Failures of the server
    // steps are handled here and do not reach the caller. When the graph goes away meanwhile, the steps left are
    // dropped and the graph is not touched again.
    static QCoro::Task<> run(graph::Graph &graph, domain::MailThread thread, domain::MailAction action);
    // The same for several conversations at once, with one undo notice. Read and pin act as one switch: any
    // unread conversation marks them all read, any unpinned one pins them all.
    static QCoro::Task<> runMany(graph::Graph &graph, QList<domain::MailThread> threads, domain::MailAction action);
    // Moves the conversations into a folder of their account once the undo window is over; messages already in
    // it stay. The conversations must all be of one account (see accountOf).
    static QCoro::Task<> move(graph::Graph &graph, QList<domain::MailThread> threads, domain::MailFolder target);
    // The one account every message of the conversations belongs to; none when they span several.
    static std::optional<QString> accountOf(const QList<domain::MailThread> &threads);

    // Tells the server, in order, what was done while it could not be reached. Stops at the first action that
    // still cannot reach it; an action the server refuses is dropped. Replaying one again does no harm: flags are
    // set, not toggled, and a move or delete of mail that already went changes nothing.
    static QCoro::Task<> replayQueued(graph::Graph &graph);
    // Tells the server that these messages were read, or keeps that for later when it cannot be reached.
    static QCoro::Task<> markReadOnServer(graph::Graph &graph, QList<domain::MailSummary> messages);

    enum class Response { reply, replyAll, forward };
    // Opens the composer on the conversation's newest message, once its detail is loaded.
    static QCoro::Task<> respond(QObject *requester, graph::Graph &graph, domain::MailThread thread, Response response);
};

}  // namespace qm::app
