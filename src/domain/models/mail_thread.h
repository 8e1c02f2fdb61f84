#pragma once

#include "domain/models/mail_person.h"
#include "domain/models/mail_summary.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <functional>

namespace qm::domain {

// One conversation: its messages, newest first. Never empty.
class MailThread {
public:
    // Sorts newest first: a later date first, a missing date older than every date, on equal dates the higher
    // uid first. Throws std::invalid_argument for an empty list (a programming error).
    explicit MailThread(QList<MailSummary> messages);
    // Messages the caller has already put in that order (the grouper sorts by precomputed instants, which is
    // much cheaper than comparing dates). Throws std::invalid_argument for an empty list.
    struct NewestFirst {};
    MailThread(QList<MailSummary> messages, NewestFirst);

    const QList<MailSummary> &messages() const { return m_messages; }
    const MailSummary &latest() const { return m_messages.first(); }
    // The oldest message's key, so that a thread keeps its identity while replies arrive.
    QString key() const { return m_messages.last().key(); }
    // Senders newest first, each address (compared in lower case) once.
    QList<MailPerson> senders() const;
    bool hasUnread() const;
    bool isPinned() const;
    bool hasAttachments() const;
    MailCategory category() const { return latest().category; }

    friend bool operator==(const MailThread &a, const MailThread &b) { return a.key() == b.key(); }

    // The newest-first order of a thread, also used to merge lists.
    static bool isNewer(const MailSummary &a, const MailSummary &b);

private:
    QList<MailSummary> m_messages;
};

inline size_t qHash(const MailThread &thread, size_t seed = 0) noexcept {
    return qHash(thread.key(), seed);
}

}  // namespace qm::domain

template <>
struct std::hash<qm::domain::MailThread> {
    size_t operator()(const qm::domain::MailThread &thread) const noexcept { return qm::domain::qHash(thread); }
};
