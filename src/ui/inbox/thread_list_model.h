#pragma once

#include "domain/models/mail_thread.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qm::ui::inbox {

// The rows of the conversation list: the pinned section (header and conversations), a gap, the other
// conversations, and a spinner row while older mail can be loaded. Updates are row inserts, removes and changes
// (a re-ordering is a layout change), never a reset, so the view keeps its scroll position and hover.
class ThreadListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { header, thread, gap, more };
    // KindRole: a Kind as int; KeyRole: the row's id; ThreadRole: a `const domain::MailThread *` (null for other
    // rows), valid until the model changes. Views read rows through these roles, so a proxy model can sit between.
    enum Role { KindRole = Qt::UserRole + 1, KeyRole, ThreadRole };

    struct Row {
        Kind kind = Kind::thread;
        QString id;  // stable across updates: the conversation's key for conversation rows
        std::optional<domain::MailThread> thread;
    };

    explicit ThreadListModel(QObject *parent = nullptr);

    // The conversations to show, newest first, and whether a spinner row asks for older mail.
    void setThreads(const QList<domain::MailThread> &threads, bool offerMore);

    // Called by fetchMore while the spinner row is offered.
    void setLoadMore(std::function<void()> loadMore) { m_loadMore = std::move(loadMore); }
    // Accessible text of a conversation row, in the interface language.
    void setDescribe(std::function<QString(const domain::MailThread &)> describe) { m_describe = std::move(describe); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    const Row &row(int index) const { return m_rows.at(index); }
    const QList<Row> &rows() const { return m_rows; }
    int rowOf(const QString &id) const;
    bool offersMore() const { return !m_rows.isEmpty() && m_rows.last().kind == Kind::more; }

    // The rows for a list of conversations: pinned first under a header, a gap before the others.
    static QList<Row> rowsFor(const QList<domain::MailThread> &threads, bool offerMore);

private:
    void apply(const QList<Row> &next);
    void removeGone(const QList<Row> &next);
    void reorderKept(const QList<Row> &next);
    void insertAndUpdate(const QList<Row> &next);
    void rowsMoved() { m_positionsValid = false; }

    QList<Row> m_rows;
    // Row of each id, made again on the first look-up after a change (hover moves look up on every event).
    mutable QHash<QString, int> m_positions;
    mutable bool m_positionsValid = false;
    std::function<void()> m_loadMore;
    std::function<QString(const domain::MailThread &)> m_describe;
};

// The conversation of a row of the list (or of a proxy over it); null for headers, the gap and the spinner row.
const domain::MailThread *threadOf(const QModelIndex &index);

}  // namespace qm::ui::inbox

Q_DECLARE_METATYPE(const qm::domain::MailThread *)
