#pragma once

#include <QString>

namespace qm::domain {

// One message that arrived in an account's INBOX while it was being watched.
struct NewMailNotice {
    QString account;  // the account's e-mail address
    qint64 uid = 0;   // UID in that account's INBOX
    QString sender;   // display text of the first From address; empty when there is none
    QString subject;  // envelope subject; empty when absent

    friend bool operator==(const NewMailNotice &, const NewMailNotice &) = default;
};

}  // namespace qm::domain
