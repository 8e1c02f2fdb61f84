#pragma once

#include <QAbstractItemDelegate>

namespace qm::ui::inbox {

class ThreadListView;
struct RowPaintContext;

// Paints the rows of the conversation list from the view's state; keeps none of its own. Rows are read through
// the model's roles, so a proxy model may sit between the list and the view.
class ThreadRowDelegate : public QAbstractItemDelegate {
public:
    explicit ThreadRowDelegate(ThreadListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Pixels from the row's end edge to its end marks (date, pin, unread dot); 0 for a row without them.
    int endMarksWidth(const QModelIndex &index) const;

private:
    RowPaintContext baseContext(const QRect &rect) const;

    ThreadListView *m_view;
};

}  // namespace qm::ui::inbox
