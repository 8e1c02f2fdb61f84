#pragma once

#include "domain/models/mail_person.h"
#include "domain/models/mail_summary.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace qm::domain {

// Summaries and the positions of each conversation's messages in them, one run per conversation. Every thread
// grouped from one list shares one of these, so grouping copies no summary.
struct GroupedSummaries {
    QList<MailSummary> summaries;
    std::vector<qsizetype> positions;
};

// The messages of one conversation, newest first: a run of positions into a shared GroupedSummaries. Cheap to
// copy. A thread keeps the whole list it was grouped from alive, which the message list holds anyway.
class ThreadMessages {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = MailSummary;
        using difference_type = std::ptrdiff_t;
        using pointer = const MailSummary *;
        using reference = const MailSummary &;

        const_iterator() = default;
        reference operator*() const { return (*m_summaries)[*m_position]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return (*m_summaries)[m_position[n]]; }
        const_iterator &operator++() { return ++m_position, *this; }
        const_iterator operator++(int) { return {m_summaries, m_position++}; }
        const_iterator &operator--() { return --m_position, *this; }
        const_iterator operator--(int) { return {m_summaries, m_position--}; }
        const_iterator &operator+=(difference_type n) { return m_position += n, *this; }
        const_iterator &operator-=(difference_type n) { return m_position -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) {
            return a.m_position - b.m_position;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) {
            return a.m_position == b.m_position;
        }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) {
            return a.m_position <=> b.m_position;
        }

    private:
        friend class ThreadMessages;
        const_iterator(const QList<MailSummary> *summaries, const qsizetype *position)
            : m_summaries(summaries), m_position(position) {}
        const QList<MailSummary> *m_summaries = nullptr;
        const qsizetype *m_position = nullptr;
    };
    using iterator = const_iterator;
    using value_type = MailSummary;

    // Positions [begin, begin + count) of `store`, already newest first.
    ThreadMessages(std::shared_ptr<const GroupedSummaries> store, qsizetype begin, qsizetype count);

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const MailSummary &operator[](qsizetype i) const {
        return m_store->summaries[m_store->positions[size_t(m_begin + i)]];
    }
    const MailSummary &first() const { return (*this)[0]; }
    const MailSummary &last() const { return (*this)[m_count - 1]; }
    const_iterator begin() const { return {&m_store->summaries, m_store->positions.data() + m_begin}; }
    const_iterator end() const { return begin() + m_count; }
    // Oldest first.
    std::reverse_iterator<const_iterator> crbegin() const { return std::make_reverse_iterator(end()); }
    std::reverse_iterator<const_iterator> crend() const { return std::make_reverse_iterator(begin()); }
    QList<MailSummary> toList() const { return {begin(), end()}; }

private:
    std::shared_ptr<const GroupedSummaries> m_store;
    qsizetype m_begin = 0;
    qsizetype m_count = 0;
};

// One conversation: its messages, newest first. Never empty.
class MailThread {
public:
    // Sorts newest first: a later date first, a missing date older than every date, on equal dates the higher
    // uid first. Throws std::invalid_argument for an empty list (a programming error).
    explicit MailThread(QList<MailSummary> messages);
    // Messages the caller has already put in that order (the grouper sorts by precomputed instants, which is
    // much cheaper than comparing dates). Throws std::invalid_argument when there are none.
    explicit MailThread(ThreadMessages messages);

    const ThreadMessages &messages() const { return m_messages; }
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
    ThreadMessages m_messages;
};

inline size_t qHash(const MailThread &thread, size_t seed = 0) noexcept {
    return qHash(thread.key(), seed);
}

}  // namespace qm::domain

template <>
struct std::hash<qm::domain::MailThread> {
    size_t operator()(const qm::domain::MailThread &thread) const noexcept { return qm::domain::qHash(thread); }
};
