/*
 * Collects a thread's ids once each into an ordered list and a set. The list fixes the order for
 * forSearch and for equality; the set answers contains. Every message's own Message-ID goes in
 * before any In-Reply-To or References, and empty ids are skipped.
 */
#include "domain/conversation_ids.h"

namespace qm::domain {

ConversationIds::ConversationIds(const MailThread &thread) {
    const auto add = [this](const QString &id) {
        // A repeated id keeps the position it first took.
        if (!id.isEmpty() && !m_ids.contains(id)) {
            m_ids.insert(id);
            m_ordered.append(id);
        }
    };
    // Own ids first: a search cut short still finds the replies to the newest messages.
    for (const MailSummary &message : thread.messages()) {
        add(message.messageId.value_or(QString()));
    }
    for (const MailSummary &message : thread.messages()) {
        add(message.inReplyTo.value_or(QString()));
        for (const QString &reference : message.references) {
            add(reference);
        }
    }
}

QStringList ConversationIds::forSearch(qsizetype limit) const {
    // With 5 ids and a limit of 3, the first three come back; a limit above the count returns them
    // all.
    return m_ordered.mid(0, limit);
}

bool ConversationIds::contains(const MailSummary &message) const {
    // A match on any one of the three headers is enough.
    if (message.messageId && m_ids.contains(*message.messageId)) {
        return true;
    }
    if (message.inReplyTo && m_ids.contains(*message.inReplyTo)) {
        return true;
    }
    for (const QString &reference : message.references) {
        if (m_ids.contains(reference)) {
            return true;
        }
    }
    return false;
}

}  // namespace qm::domain
