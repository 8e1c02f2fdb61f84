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

    // Each summary's instant once. Summaries from the reader keep their UTC offset (see the summary reader),
    // so this is cheap; a local date would consult the time-zone data at every comparison instead.
    constexpr qint64 undated = std::numeric_limits<qint64>::min();
    std::vector<qint64> instants(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const auto &date = summaries[i].date;
        instants[size_t(i)] = date ? date->toMSecsSinceEpoch() : undated;
    }

    // Groups numbered in the order their first member appears, each a list of input positions, and each
    // group's newest instant.
    std::vector<qsizetype> groupOfRoot(size_t(n), -1);
    std::vector<std::vector<qsizetype>> members;
    std::vector<qint64> newest;
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype &group = groupOfRoot[size_t(forest.root(i))];
        if (group < 0) {
            group = qsizetype(members.size());
            members.emplace_back();
            newest.push_back(undated);
        }
        members[size_t(group)].push_back(i);
        newest[size_t(group)] = std::max(newest[size_t(group)], instants[size_t(i)]);
    }

    // Newest conversation first; ties keep the order of first appearance.
    std::vector<qsizetype> order(members.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return newest[size_t(a)] > newest[size_t(b)]; });

    QList<MailThread> result;
    result.reserve(qsizetype(order.size()));
    for (const qsizetype g : order) {
        QList<MailSummary> messages;
        messages.reserve(qsizetype(members[size_t(g)].size()));
        for (const qsizetype i : members[size_t(g)]) {
            messages.append(summaries[i]);
        }
        result.append(MailThread(std::move(messages)));
    }
    return result;
}

}  // namespace qm::domain
