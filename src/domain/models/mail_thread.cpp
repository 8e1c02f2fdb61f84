#include "domain/models/mail_thread.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace qm::domain {

MailThread::MailThread(QList<MailSummary> messages, NewestFirst) : m_messages(std::move(messages)) {
    if (m_messages.isEmpty()) {
        throw std::invalid_argument("a thread needs at least one message");
    }
}

MailThread::MailThread(QList<MailSummary> messages) : MailThread(std::move(messages), NewestFirst{}) {
    if (m_messages.size() > 1) {
        std::stable_sort(m_messages.begin(), m_messages.end(), &MailThread::isNewer);
    }
}

bool MailThread::isNewer(const MailSummary &a, const MailSummary &b) {
    if (a.date.has_value() != b.date.has_value()) {
        return a.date.has_value();
    }
    if (a.date && *a.date != *b.date) {
        return *a.date > *b.date;
    }
    return a.uid > b.uid;
}

QList<MailPerson> MailThread::senders() const {
    QList<MailPerson> result;
    QSet<QString> seen;
    for (const auto &message : m_messages) {
        const QString address = message.from.email.toLower();
        if (!seen.contains(address)) {
            seen.insert(address);
            result.append(message.from);
        }
    }
    return result;
}

bool MailThread::hasUnread() const {
    return std::any_of(m_messages.begin(), m_messages.end(), [](const auto &m) { return !m.isSeen; });
}

bool MailThread::isPinned() const {
    return std::any_of(m_messages.begin(), m_messages.end(), [](const auto &m) { return m.isFlagged; });
}

bool MailThread::hasAttachments() const {
    return std::any_of(m_messages.begin(), m_messages.end(), [](const auto &m) { return m.hasAttachments; });
}

}  // namespace qm::domain
