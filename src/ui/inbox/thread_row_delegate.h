#pragma once

#include <QAbstractItemDelegate>

namespace qm::ui::inbox {

class ThreadListView;

// Paints the rows of the conversation list from the view's state; keeps none of its own. Rows are read through
// the model's roles, so a proxy model may sit between the list and the view.
class ThreadRowDelegate : public QAbstractItemDelegate {
public:
    explicit ThreadRowDelegate(ThreadListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ThreadListView *m_view;
};

}  // namespace qm::ui::inbox
