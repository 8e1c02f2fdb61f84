/*
 * Keeps UID ranges exactly as added and answers count, membership, intersection and expansion over
 * them without merging. Only intersect sorts a copy and only expand removes duplicates, so
 * overlapping ranges are counted twice by count().
 */
#include "data/imap/uid_set.h"

#include <algorithm>

namespace qm::data::imap {

void UidSet::add(quint32 first, quint32 last) {
    if (first > last) {
        std::swap(first, last);
    }
    m_ranges.append({first, last});
}

quint64 UidSet::count() const {
    quint64 total = 0;
    for (const Range &range : m_ranges) {
        // Widened to 64 bits first, because 0:4294967295 gives 4294967296, which would wrap to 0
        // in 32 bits.
        total += quint64(range.last) - range.first + 1;
    }
    return total;
}

bool UidSet::contains(quint32 uid) const {
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [uid](const Range &range) { return uid >= range.first && uid <= range.last; });
}

QList<quint32> UidSet::intersect(const QList<quint32> &known) const {
    // One walk over both, sorted: a long list against many ranges stays linear.
    QList<Range> ranges = m_ranges;
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.first < b.first; });
    QList<quint32> out;
    qsizetype r = 0;
    // Ranges are sorted by first only, so an earlier wide range can reach past a later narrow one:
    // with 1:10 and 3:4, UID 7 is still covered through reach 10. r never moves back, which relies
    // on known being ascending.
    quint32 reach = 0;  // the highest UID covered by the ranges passed so far
    for (const quint32 uid : known) {
        while (r < ranges.size() && ranges[r].first <= uid) {
            reach = std::max(reach, ranges[r].last);
            ++r;
        }
        if (r > 0 && uid <= reach) {
            out.append(uid);
        }
    }
    return out;
}

std::pair<QList<quint32>, bool> UidSet::expand(quint64 limit) const {
    if (count() > limit) {
        return {{}, false};
    }
    QList<quint32> out;
    out.reserve(qsizetype(count()));
    for (const Range &range : m_ranges) {
        // The counter is 64-bit so that a range ending at 4294967295 ends the loop instead of
        // wrapping to 0.
        for (quint64 uid = range.first; uid <= range.last; ++uid) {
            out.append(quint32(uid));
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return {out, true};
}

}  // namespace qm::data::imap
