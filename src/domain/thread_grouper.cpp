#include "domain/thread_grouper.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace qm::domain {

namespace {

// An id as seen from one account, the account numbered by the grouper. Kept as a pair rather than one joined
// text so that no account name, whatever it contains, can make two accounts' ids collide. The id views the
// input, which outlives the index.
struct IdKey {
    qsizetype account;
    QStringView id;

    friend bool operator==(const IdKey &a, const IdKey &b) { return a.account == b.account && a.id == b.id; }
};

size_t qHash(const IdKey &key, size_t seed = 0) noexcept {
    return qHash(key.id, seed ^ size_t(key.account));
}

// Numbers the accounts of the input: a mailbox list has a handful, mostly in runs, so the last one is tried first.
class AccountNumbers {
public:
    qsizetype of(const QString &account) {
        if (m_last >= 0 && m_accounts[size_t(m_last)] == account) {
            return m_last;
        }
        const auto found = std::find(m_accounts.begin(), m_accounts.end(), account);
        m_last = found - m_accounts.begin();
        if (found == m_accounts.end()) {
            m_accounts.push_back(account);
        }
        return m_last;
    }

private:
    std::vector<QString> m_accounts;
    qsizetype m_last = -1;
};

// Disjoint sets over input positions, with path halving.
class Forest {
public:
    explicit Forest(qsizetype size) : m_parent(size_t(size)) { std::iota(m_parent.begin(), m_parent.end(), 0); }

    qsizetype root(qsizetype x) {
        while (m_parent[size_t(x)] != x) {
            m_parent[size_t(x)] = m_parent[size_t(m_parent[size_t(x)])];
            x = m_parent[size_t(x)];
        }
        return x;
    }

    // The other set's root goes under this one's.
    void join(qsizetype into, qsizetype other) {
        const qsizetype a = root(into);
        const qsizetype b = root(other);
        if (a != b) {
            m_parent[size_t(b)] = a;
        }
    }

private:
    std::vector<qsizetype> m_parent;
};

}  // namespace

QList<MailThread> ThreadGrouper::group(const QList<MailSummary> &summaries) {
    const qsizetype n = summaries.size();

    AccountNumbers numbers;
    std::vector<qsizetype> account(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        account[size_t(i)] = numbers.of(summaries[i].accountEmail);
    }

    // The whole index is built before any linking, so a reply listed before its parent still finds it.
    // A message and its copy share an id: the first one keeps the entry (filled from the end, so the first
    // writes last), the copy joins it through its own id.
    QHash<IdKey, qsizetype> index;
    index.reserve(n);
    for (qsizetype i = n - 1; i >= 0; --i) {
        const MailSummary &s = summaries[i];
        if (s.messageId) {
            index.insert(IdKey{account[size_t(i)], *s.messageId}, i);
        }
    }

    Forest forest(n);
    for (qsizetype i = 0; i < n; ++i) {
        const MailSummary &s = summaries[i];
        // A repeated id finds the same set again and changes nothing, so repeats need no filtering.
        const auto link = [&](const QString &id) {
            const auto found = index.constFind(IdKey{account[size_t(i)], id});
            if (found != index.cend()) {
                forest.join(i, *found);
            }
        };
        for (const QString &id : s.references) {
            link(id);
        }
        if (s.inReplyTo) {
            link(*s.inReplyTo);
        }
        if (s.messageId) {
            link(*s.messageId);
        }
    }

    // Each summary's instant once. Summaries from the reader keep their UTC offset (see the summary reader),
    // so this is cheap; a local date would consult the time-zone data at every comparison instead.
    constexpr qint64 undated = std::numeric_limits<qint64>::min();
    std::vector<qint64> instants(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const auto &date = summaries[i].date;
        instants[size_t(i)] = date ? date->toMSecsSinceEpoch() : undated;
    }

    // Groups numbered in the order their first member appears, and each group's newest instant.
    std::vector<qsizetype> groupOf(static_cast<size_t>(n));
    std::vector<qsizetype> groupOfRoot(size_t(n), -1);
    std::vector<qint64> newest;
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype &group = groupOfRoot[size_t(forest.root(i))];
        if (group < 0) {
            group = qsizetype(newest.size());
            newest.push_back(undated);
        }
        groupOf[size_t(i)] = group;
        newest[size_t(group)] = std::max(newest[size_t(group)], instants[size_t(i)]);
    }
    const size_t groups = newest.size();

    // Members of each group side by side in one array (a counting sort), in input order.
    std::vector<qsizetype> start(groups + 1, 0);
    for (qsizetype i = 0; i < n; ++i) {
        ++start[size_t(groupOf[size_t(i)]) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<qsizetype> members(static_cast<size_t>(n));
    {
        std::vector<qsizetype> next(start.begin(), start.end() - 1);
        for (qsizetype i = 0; i < n; ++i) {
            members[size_t(next[size_t(groupOf[size_t(i)])]++)] = i;
        }
    }

    // Newest conversation first; ties keep the order of first appearance.
    std::vector<qsizetype> order(groups);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return newest[size_t(a)] > newest[size_t(b)]; });

    // Within a conversation, the order of MailThread::isNewer on the instants: later first, undated last, then
    // the higher uid, then input order (what a stable sort keeps).
    const auto newer = [&](qsizetype a, qsizetype b) {
        const qint64 x = instants[size_t(a)];
        const qint64 y = instants[size_t(b)];
        if (x != y) {
            return x > y;
        }
        const qint64 ua = summaries[a].uid;
        const qint64 ub = summaries[b].uid;
        return ua != ub ? ua > ub : a < b;
    };

    QList<MailThread> result;
    result.reserve(qsizetype(groups));
    for (const qsizetype g : order) {
        const auto first = members.begin() + start[size_t(g)];
        const auto last = members.begin() + start[size_t(g) + 1];
        std::sort(first, last, newer);
        QList<MailSummary> messages;
        messages.reserve(qsizetype(last - first));
        for (auto it = first; it != last; ++it) {
            messages.append(summaries[*it]);
        }
        result.append(MailThread(std::move(messages), MailThread::NewestFirst{}));
    }
    return result;
}

}  // namespace qm::domain
