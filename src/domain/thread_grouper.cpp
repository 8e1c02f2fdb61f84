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

// An id as seen from one account. Kept as a pair rather than one joined text so that no account name, whatever
// it contains, can make two accounts' ids collide. Views into the input, which outlives the index.
struct IdKey {
    QStringView account;
    QStringView id;

    friend bool operator==(const IdKey &a, const IdKey &b) { return a.account == b.account && a.id == b.id; }
};

size_t qHash(const IdKey &key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.account, key.id);
}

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

    // The whole index is built before any linking, so a reply listed before its parent still finds it.
    // A message and its copy share an id: the first one keeps the entry, the copy joins it through its own id.
    QHash<IdKey, qsizetype> index;
    index.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const MailSummary &s = summaries[i];
        if (s.messageId) {
            const IdKey key{s.accountEmail, *s.messageId};
            if (!index.contains(key)) {
                index.insert(key, i);
            }
        }
    }

    Forest forest(n);
    for (qsizetype i = 0; i < n; ++i) {
        const MailSummary &s = summaries[i];
        // A repeated id finds the same set again and changes nothing, so repeats need no filtering.
        const auto link = [&](const QString &id) {
            const auto found = index.constFind(IdKey{s.accountEmail, id});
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

    // Groups numbered in the order their first member appears; sized first so each list is allocated once.
    std::vector<qsizetype> groupOfRoot(size_t(n), -1);
    std::vector<qsizetype> groupOf(static_cast<size_t>(n));
    std::vector<qsizetype> sizes;
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype &group = groupOfRoot[size_t(forest.root(i))];
        if (group < 0) {
            group = qsizetype(sizes.size());
            sizes.push_back(0);
        }
        ++sizes[size_t(group)];
        groupOf[size_t(i)] = group;
    }
    std::vector<QList<MailSummary>> groups(sizes.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        groups[g].reserve(sizes[g]);
    }
    for (qsizetype i = 0; i < n; ++i) {
        groups[size_t(groupOf[size_t(i)])].append(summaries[i]);
    }

    std::vector<MailThread> threads;
    threads.reserve(groups.size());
    for (auto &messages : groups) {
        threads.emplace_back(std::move(messages));
    }

    // Each thread's sort key computed once: converting a local date to an instant is not free.
    constexpr qint64 undated = std::numeric_limits<qint64>::min();
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(threads.size());
    for (size_t t = 0; t < threads.size(); ++t) {
        const auto &date = threads[t].latest().date;
        order.emplace_back(date ? date->toMSecsSinceEpoch() : undated, qsizetype(t));
    }
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    QList<MailThread> result;
    result.reserve(qsizetype(order.size()));
    for (const auto &[key, t] : order) {
        result.append(std::move(threads[size_t(t)]));
    }
    return result;
}

}  // namespace qm::domain
