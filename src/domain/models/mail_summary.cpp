/*
 * Derives a message's identity key, copies with changed flags, and a hash that agrees with
 * key-only equality.
 */
#include "domain/models/mail_summary.h"

namespace qm::domain {

QString MailSummary::key() const {
    return accountEmail + u'|' + folderPath + u'|' + QString::number(uid);
}

MailSummary MailSummary::copyWith(std::optional<bool> seen, std::optional<bool> flagged) const {
    MailSummary copy = *this;
    copy.isSeen = seen.value_or(isSeen);
    copy.isFlagged = flagged.value_or(isFlagged);
    return copy;
}

// Hashing the key alone keeps qHash consistent with operator==.
size_t qHash(const MailSummary &summary, size_t seed) noexcept {
    return qHash(summary.key(), seed);
}

}  // namespace qm::domain
