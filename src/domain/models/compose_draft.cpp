/*
 * Gives the draft value its changed copies and totals. A copy starts from the whole draft and
 * overwrites only the fields that a Changes value sets. One blank draft, built on first use,
 * serves every new message.
 */
#include "domain/models/compose_draft.h"

namespace qm::domain {

ComposeDraft ComposeDraft::copyWith(const Changes &changes) const {
    ComposeDraft next = *this;
    // The optional is assigned whole, so a set Changes.from can set a sender but never clear one.
    if (changes.from) {
        next.from = changes.from;
    }
    if (changes.to) {
        next.to = *changes.to;
    }
    if (changes.cc) {
        next.cc = *changes.cc;
    }
    if (changes.bcc) {
        next.bcc = *changes.bcc;
    }
    if (changes.subject) {
        next.subject = *changes.subject;
    }
    if (changes.body) {
        next.body = *changes.body;
    }
    if (changes.attachments) {
        next.attachments = *changes.attachments;
    }
    return next;
}

QStringList ComposeDraft::allRecipients() const {
    QStringList all;
    all.reserve(to.size() + cc.size() + bcc.size());
    all << to << cc << bcc;
    return all;
}

qint64 ComposeDraft::attachmentsSize() const {
    qint64 total = 0;
    for (const auto &attachment : attachments) {
        total += attachment.size();
    }
    return total;
}

const ComposeDraft &ComposeDraft::emptyNewMessage() {
    static const ComposeDraft draft;
    return draft;
}

}  // namespace qm::domain
