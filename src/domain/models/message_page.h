#pragma once

#include "domain/models/mail_account.h"
#include "domain/models/mail_folder.h"
#include "domain/models/mail_summary.h"

#include <QList>

#include <optional>

namespace qm::domain {

// One page of a folder's message list.
struct MessagePage {
    QList<MailSummary> summaries;      // highest sequence number first
    std::optional<qint64> nextBefore;  // where the next (older) page starts; none at the folder's first message
};

// Where a message list reads from. No equality of its own.
struct MailSource {
    MailAccount account;
    MailFolder folder;
};

}  // namespace qm::domain
