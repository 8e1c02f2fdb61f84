#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <utility>

namespace qm::data::imap {

// A set of UIDs as the server sent it: ranges, never expanded on arrival. A VANISHED of 1:4294967295 is legal
// and costs two numbers here, not sixteen gigabytes.
class UidSet {
public:
    struct Range {
        quint32 first = 0;
        quint32 last = 0;  // inclusive, >= first
        friend bool operator==(const Range &, const Range &) = default;
    };

    UidSet() = default;
    // Adds first..last (either order); 0 is not a UID and is refused by the parser, not here.
    void add(quint32 first, quint32 last);
    void add(quint32 uid) { add(uid, uid); }

    bool isEmpty() const { return m_ranges.isEmpty(); }
    // How many UIDs, counted without expanding.
    quint64 count() const;
    bool contains(quint32 uid) const;
    // As sent (not merged or sorted).
    const QList<Range> &ranges() const { return m_ranges; }

    // The UIDs of `known` (ascending) that are in the set: bounded by the caller's list, whatever the ranges.
    QList<quint32> intersect(const QList<quint32> &known) const;
    // Every UID ascending, or nothing when there are more than `limit`: the caller asks for the count first.
    std::pair<QList<quint32>, bool> expand(quint64 limit) const;

    friend bool operator==(const UidSet &, const UidSet &) = default;

private:
    QList<Range> m_ranges;
};

}  // namespace qm::data::imap
