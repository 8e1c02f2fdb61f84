#pragma once

#include "domain/models/mail_summary.h"
#include "domain/models/mail_thread.h"

#include <QList>

namespace qm::domain {

// Turns the loaded summaries into conversations, joined only through their message ids (never subjects).
// Stateless and near-linear: it runs on every change of the message list.
class ThreadGrouper {
public:
    // Newest conversation first: by the date of each thread's latest message, threads without a date after the
    // dated ones, ties in the order their first message appears in the input. Ids only join summaries of the
    // same account; an id whose message is not in the input joins nothing.
    static QList<MailThread> group(const QList<MailSummary> &summaries);
};

}  // namespace qm::domain
