#include "domain/thread_grouper.h"

#include <QHash>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

namespace qm::domain {

namespace {

void prefetchLine(const void *address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<const char *>(address), _MM_HINT_T0);
#else
    Q_UNUSED(address);
#endif
}

// The Message-IDs of the input by account, for finding a referenced message. Open addressing over one flat
// array of (hash bits, position + 1) slots: with a large list nearly every probe decides on the slot's hash without
// leaving its cache line, and the id text, which lives elsewhere, is read only on a hash match. The text is
// hashed with Qt's seeded hash, so ids chosen by senders cannot pile up in one run of slots.
class IdIndex {
public:
    IdIndex(const QList<MailSummary> &summaries, const std::vector<qsizetype> &account)
        : m_summaries(summaries), m_account(account) {
        const size_t wanted = std::max<size_t>(16, size_t(summaries.size()) * 2);
        m_slots.resize(std::bit_ceil(wanted));
        m_mask = m_slots.size() - 1;
    }

    static size_t hashOf(qsizetype account, QStringView id) {
        // Qt falls back to a slow general hash for a zero seed, hence the global seed under the account.
        return qHash(id, size_t(QHashSeed::globalSeed()) + size_t(account) + 1);
    }

    // Asks the memory for the slot where a probe for this hash starts, so that a batch of probes waits for
    // memory once rather than once each.
    void prefetch(size_t hash) const { prefetchLine(&m_slots[hash & m_mask]); }

    // The position of the message with this id in this account, or -1.
    qsizetype find(size_t hash, qsizetype account, QStringView id) const {
        return qsizetype(slotFor(hash, account, id).position) - 1;
    }

    // Files the message at `position` under its id; a message already filed there wins and is returned.
    qsizetype add(size_t hash, qsizetype position) {
        const qsizetype account = m_account[size_t(position)];
        Slot &slot = const_cast<Slot &>(slotFor(hash, account, *m_summaries[position].messageId));
        if (slot.position == 0) {
            slot = Slot{tagOf(hash), quint32(position + 1)};
        }
        return qsizetype(slot.position) - 1;
    }

private:
    // Eight bytes, so the table of a large list stays small enough for the cache: the low bits of the hash
    // choose the slot, the high ones are kept to compare. Positions fit: a list of 2^32 summaries would take
    // a terabyte.
    struct Slot {
        quint32 tag = 0;
        quint32 position = 0;  // + 1; 0 is free
    };
    static quint32 tagOf(size_t hash) { return quint32(hash >> 32); }

    // The slot holding this id, or the free slot where it belongs.
    const Slot &slotFor(size_t hash, qsizetype account, QStringView id) const {
        const quint32 tag = tagOf(hash);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (slot.position == 0) {
                return slot;
            }
            const qsizetype held = qsizetype(slot.position) - 1;
            if (slot.tag == tag && m_account[size_t(held)] == account && *m_summaries[held].messageId == id) {
                return slot;
            }
        }
    }

    const QList<MailSummary> &m_summaries;
    const std::vector<qsizetype> &m_account;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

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

    // One pass for what each summary brings on its own (a large input is read from memory once, not three
    // times): its account's number, its instant, and its id in the index. The whole index is built before any
    // linking, so a reply listed before its parent still finds it. A message and its copy share an id: the
    // first one keeps the entry and the copy joins it. The instant is taken once per summary: reader
    // summaries are in UTC, which makes it cheap.
    constexpr qint64 undated = std::numeric_limits<qint64>::min();
    AccountNumbers numbers;
    std::vector<qsizetype> account(static_cast<size_t>(n));
    std::vector<qint64> instants(static_cast<size_t>(n));
    Forest forest(n);
    IdIndex index(summaries, account);
    // Index work goes in batches and stages: gather a batch's ids and ask for their text, hash them and ask for
    // their slots, then probe. A large list's ids and table lie far from the cache; this way a batch's waits
    // for memory overlap instead of adding up.
    struct Probe {
        qsizetype position;
        QStringView id;
        size_t hash = 0;
    };
    std::vector<Probe> batch;
    constexpr qsizetype batchSize = 32;
    const auto gather = [&](qsizetype position, QStringView id) {
        prefetchLine(id.data());
        batch.push_back({position, id});
    };
    const auto hashBatch = [&] {
        for (Probe &probe : batch) {
            probe.hash = IdIndex::hashOf(account[size_t(probe.position)], probe.id);
            index.prefetch(probe.hash);
        }
    };

    for (qsizetype begin = 0; begin < n; begin += batchSize) {
        batch.clear();
        for (qsizetype i = begin; i < std::min(n, begin + batchSize); ++i) {
            const MailSummary &s = summaries[i];
            account[size_t(i)] = numbers.of(s.accountEmail);
            instants[size_t(i)] = s.date ? s.date->toMSecsSinceEpoch() : undated;
            if (s.messageId) {
                gather(i, *s.messageId);
            }
        }
        hashBatch();
        for (const Probe &probe : batch) {
            const qsizetype first = index.add(probe.hash, probe.position);
            if (first != probe.position) {
                forest.join(first, probe.position);
            }
        }
    }

    // A repeated id finds the same set again and changes nothing, so repeats need no filtering; the usual
    // In-Reply-To, the last reference, is not looked up twice.
    for (qsizetype begin = 0; begin < n; begin += batchSize) {
        batch.clear();
        const qsizetype end = std::min(n, begin + batchSize);
        // The next batch's reference lists, asked for one batch ahead.
        for (qsizetype i = end; i < std::min(n, end + batchSize); ++i) {
            prefetchLine(summaries[i].references.constData());
        }
        for (qsizetype i = begin; i < end; ++i) {
            const MailSummary &s = summaries[i];
            for (const QString &id : s.references) {
                gather(i, id);
            }
            if (s.inReplyTo && (s.references.isEmpty() || s.references.last() != *s.inReplyTo)) {
                gather(i, *s.inReplyTo);
            }
        }
        hashBatch();
        for (const Probe &probe : batch) {
            const qsizetype found = index.find(probe.hash, account[size_t(probe.position)], probe.id);
            if (found >= 0) {
                forest.join(probe.position, found);
            }
        }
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

    // Each thread is a run of `members`; all of them share it and the input, so no summary is copied.
    for (size_t g = 0; g < groups; ++g) {
        std::sort(members.begin() + start[g], members.begin() + start[g + 1], newer);
    }
    auto store = std::make_shared<GroupedSummaries>();
    store->summaries = summaries;
    store->positions = std::move(members);

    QList<MailThread> result;
    result.reserve(qsizetype(groups));
    for (const qsizetype g : order) {
        const qsizetype first = start[size_t(g)];
        result.append(MailThread(ThreadMessages(store, first, start[size_t(g) + 1] - first)));
    }
    return result;
}

}  // namespace qm::domain
