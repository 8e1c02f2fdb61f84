/*
 * Builds threads and answers flag questions about them. The list constructor sorts with isNewer,
 * places the result in a private GroupedSummaries whose positions are 0..n-1, and delegates to the
 * ThreadMessages constructor, which rejects empty input. Every flag query scans the whole run.
 */
#include "domain/models/mail_thread.h"

#include <QSet>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace qm::domain {

ThreadMessages::ThreadMessages(std::shared_ptr<const GroupedSummaries> store, qsizetype begin, qsizetype count)
    : m_store(std::move(store)), m_begin(begin), m_count(count) {}

namespace {

// The stable sort keeps input order for messages equal in date and uid. The identity positions let
// the run cover the whole store. The count is read before the list is moved.
ThreadMessages sortedNewestFirst(QList<MailSummary> messages) {
    std::stable_sort(messages.begin(), messages.end(), &MailThread::isNewer);
    auto store = std::make_shared<GroupedSummaries>();
    store->positions.resize(size_t(messages.size()));
    std::iota(store->positions.begin(), store->positions.end(), 0);
    const qsizetype count = messages.size();
    store->summaries = std::move(messages);
    return ThreadMessages(std::move(store), 0, count);
}

}  // namespace

MailThread::MailThread(ThreadMessages messages) : m_messages(std::move(messages)) {
    if (m_messages.isEmpty()) {
        throw std::invalid_argument("a thread needs at least one message");
    }
}

MailThread::MailThread(QList<MailSummary> messages) : MailThread(sortedNewestFirst(std::move(messages))) {}

// A dated message beats an undated one. Two at 09:00 with uids 7 and 5 put 7 first. Full equality
// returns false, keeping a strict weak order.
bool MailThread::isNewer(const MailSummary &a, const MailSummary &b) {
    if (a.date.has_value() != b.date.has_value()) {
        return a.date.has_value();
    }
    if (a.date && *a.date != *b.date) {
        return *a.date > *b.date;
    }
    return a.uid > b.uid;
}

// Messages are newest first, so each sender keeps the MailPerson of their newest message. Empty
// addresses collapse into one entry.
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
