#include "ui/inbox/thread_list_model.h"

#include <QHash>
#include <QSet>

namespace qm::ui::inbox {

namespace {

const QString kHeaderId = QStringLiteral("#pinned");
const QString kGapId = QStringLiteral("#gap");
const QString kMoreId = QStringLiteral("#more");

// Whether a repaint is needed: flags or messages differ.
bool sameContent(const ThreadListModel::Row &a, const ThreadListModel::Row &b) {
    if (a.kind != b.kind || a.thread.has_value() != b.thread.has_value())
        return false;
    if (!a.thread)
        return true;
    const auto &x = a.thread->messages();
    const auto &y = b.thread->messages();
    if (x.size() != y.size())
        return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (x[i].key() != y[i].key() || x[i].isSeen != y[i].isSeen || x[i].isFlagged != y[i].isFlagged)
            return false;
    }
    return true;
}

}  // namespace

ThreadListModel::ThreadListModel(QObject *parent) : QAbstractListModel(parent) {}

QList<ThreadListModel::Row> ThreadListModel::rowsFor(const QList<domain::MailThread> &threads, bool offerMore) {
    QList<Row> pinned;
    QList<Row> others;
    for (const auto &thread : threads)
        (thread.isPinned() ? pinned : others).append(Row{Kind::thread, thread.key(), thread});
    QList<Row> rows;
    rows.reserve(pinned.size() + others.size() + 3);
    if (!pinned.isEmpty()) {
        rows.append(Row{Kind::header, kHeaderId, std::nullopt});
        rows.append(pinned);
        if (!others.isEmpty())
            rows.append(Row{Kind::gap, kGapId, std::nullopt});
    }
    rows.append(others);
    if (offerMore)
        rows.append(Row{Kind::more, kMoreId, std::nullopt});
    return rows;
}

void ThreadListModel::setThreads(const QList<domain::MailThread> &threads, bool offerMore) {
    apply(rowsFor(threads, offerMore));
}

void ThreadListModel::apply(const QList<Row> &next) {
    removeGone(next);
    reorderKept(next);
    insertAndUpdate(next);
}

// Rows that go, from the end so that indexes stay valid, contiguous runs at once.
void ThreadListModel::removeGone(const QList<Row> &next) {
    QSet<QString> nextIds;
    nextIds.reserve(next.size());
    for (const auto &r : next)
        nextIds.insert(r.id);

    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (nextIds.contains(m_rows[i].id)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !nextIds.contains(m_rows[first - 1].id))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.remove(first, i - first + 1);
        rowsMoved();
        endRemoveRows();
        i = first - 1;
    }
}

// Rows that stay must keep their order; otherwise the list was re-sorted and is laid out anew.
void ThreadListModel::reorderKept(const QList<Row> &next) {
    QHash<QString, int> position;
    position.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        position.insert(m_rows[i].id, i);
    int last = -1;
    bool ordered = true;
    for (const auto &r : next) {
        const auto it = position.constFind(r.id);
        if (it == position.cend())
            continue;
        if (*it < last) {
            ordered = false;
            break;
        }
        last = *it;
    }
    if (!ordered) {
        Q_EMIT layoutAboutToBeChanged();
        const QModelIndexList before = persistentIndexList();
        // Persistent indexes of a flat list always name an existing row; only its id is needed, so the row (and
        // its thread) is not copied.
        QList<QString> ids;
        ids.reserve(before.size());
        for (const auto &index : before)
            ids.append(m_rows[index.row()].id);
        // Rows new to the list are inserted afterwards, so the persistent indexes only see the kept ones move.
        QList<Row> kept;
        for (const auto &r : next) {
            if (position.contains(r.id))
                kept.append(r);
        }
        m_rows = kept;
        rowsMoved();
        QModelIndexList after;
        for (const auto &id : ids)
            after.append(index(rowOf(id)));
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged();
    }
}

// Walks the new list: kept rows are updated in place, new ones inserted in runs.
void ThreadListModel::insertAndUpdate(const QList<Row> &next) {
    int i = 0;
    while (i < next.size()) {
        if (i < m_rows.size() && m_rows[i].id == next[i].id) {
            if (!sameContent(m_rows[i], next[i])) {
                m_rows[i] = next[i];
                Q_EMIT dataChanged(index(i), index(i));
            } else {
                m_rows[i] = next[i];
            }
            ++i;
            continue;
        }
        // The kept rows are a subsequence of the new list, so everything up to the next kept one is new.
        int end = i;
        while (end < next.size() && !(i < m_rows.size() && m_rows[i].id == next[end].id))
            ++end;
        beginInsertRows({}, i, end - 1);
        for (int k = i; k < end; ++k)
            m_rows.insert(k, next[k]);
        rowsMoved();
        endInsertRows();
        i = end;
    }
}

int ThreadListModel::rowOf(const QString &id) const {
    if (!m_positionsValid) {
        m_positions.clear();
        m_positions.reserve(m_rows.size());
        for (int i = 0; i < m_rows.size(); ++i)
            m_positions.insert(m_rows[i].id, i);
        m_positionsValid = true;
    }
    return m_positions.value(id, -1);
}

const domain::MailThread *threadOf(const QModelIndex &index) {
    return index.data(ThreadListModel::ThreadRole).value<const domain::MailThread *>();
}

int ThreadListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ThreadListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows[index.row()];
    switch (role) {
        case KindRole:
            return int(r.kind);
        case KeyRole:
            return r.id;
        case ThreadRole:
            return QVariant::fromValue(r.thread ? &*r.thread : static_cast<const domain::MailThread *>(nullptr));
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return r.thread && m_describe ? m_describe(*r.thread) : QString();
        default:
            return {};
    }
}

Qt::ItemFlags ThreadListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return m_rows[index.row()].kind == Kind::thread ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

bool ThreadListModel::canFetchMore(const QModelIndex &parent) const {
    return !parent.isValid() && offersMore() && m_loadMore;
}

void ThreadListModel::fetchMore(const QModelIndex &parent) {
    if (canFetchMore(parent))
        m_loadMore();
}

}  // namespace qm::ui::inbox
