#pragma once

#include "core/graph/graph.h"
#include "domain/models/mail_action.h"
#include "domain/models/mail_thread.h"
#include "l10n/app_localizations.h"
#include "ui/inbox/thread_list_model.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QTimer>

#include <optional>

class QMenu;
class QToolButton;
class QVariantAnimation;

namespace qm::ui {
class Spinner;
}

namespace qm::ui::inbox {

class HoverToolbar;
class RowSwipes;

// The conversation list: painted rows, swipes by mouse drag and by horizontal touchpad scrolling, a hover
// toolbar, pull-to-refresh at the top and keyboard moves that skip headers. Swipe and hover state live here,
// keyed by the conversation's key, so a row that took another's place never inherits it.
class ThreadListView : public QListView {
    Q_OBJECT
public:
    ThreadListView(graph::Graph &graph, QWidget *parent = nullptr);
    ~ThreadListView() override;

    ThreadListModel *threadModel() const { return m_model; }

    void setShowAccount(bool show);
    bool showAccount() const { return m_showAccount; }
    void setSelectedKey(const std::optional<QString> &key);
    const std::optional<QString> &selectedKey() const { return m_selectedKey; }
    void retranslate(const l10n::AppLocalizations &texts);
    const l10n::AppLocalizations &texts() const { return *m_texts; }
    // While a pull started a refresh, the indicator stays until this is set back.
    void setRefreshing(bool refreshing);

    // Row state read by the painter.
    qreal swipeOffset(const QString &key) const;
    qreal collapse(const QString &key) const;
    // Gives up a drag of conversations under way (Escape); false when there is none.
    bool cancelDrag();
    bool isHovered(const QString &key) const { return m_hovered == key; }
    // Pixels the row toolbar takes over this row's text, 0 unless it shows on it.
    int toolbarRoom(const QString &key) const;
    std::optional<QString> hoveredKey() const;
    QDateTime paintTime() const { return m_now; }
    qreal spinnerAngle() const;
    // Whether the load-more row's spinner animates (only while that row is in view).
    bool isSpinnerTurning() const;
    // The action a swipe in that screen direction runs, by the stored settings (defaults while unread).
    domain::MailAction actionFor(bool towardsRight) const;

    // Finishes a swipe of the row by `offset` pixels as if the pointer had let go; for tests and touch input.
    void releaseSwipe(const QString &key, qreal offset);
    QWidget *hoverToolbar() const;

    // The selected conversations in list order (the selection model is the one source).
    QList<domain::MailThread> selectedThreads() const;
    // What an action from the keyboard or a toolbar applies to: the selection, else the open conversation.
    QList<domain::MailThread> actionTargets() const;
    // The row menu for these conversations, at a point of the viewport; null when none is given.
    QMenu *openContextMenu(const QList<domain::MailThread> &threads, const QPoint &viewportPos);

Q_SIGNALS:
    void openRequested(const domain::MailThread &thread);
    void selectRequested(const domain::MailThread &thread);
    void refreshRequested();
    void loadMoreRequested();
    // Conversations dragged out of the list: the pointer moved to a global position, then was let go (dropped)
    // or the drag was given up (Escape).
    void threadDragMoved(const QPoint &globalPos);
    void threadDragEnded(const QPoint &globalPos, const QList<domain::MailThread> &threads, bool dropped);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    // Screen readers ask the list for its focused row; Qt 6.4 crashes on a list with rows but no current one.
    void keepCurrent();
    enum class Gesture { none, undecided, swipe, pull, scroll, drag };

    const domain::MailThread *threadAt(const QPoint &pos) const;
    void setHovered(const QString &key);
    void placeToolbar();
    void updateRow(const QString &key);
    void moveSwipe(const QString &key, qreal offset);
    void finishSwipe(const QString &key);
    void runAction(const domain::MailThread &thread, domain::MailAction action);
    void pull(qreal distance);
    void endPull();
    void checkLoadMore();
    void rowsGone(int first, int last);
    void publishSelection();
    void queuePublish();
    void startDrag(const QPoint &pos);
    void endDrag(const QPoint &globalPos, bool dropped);
    void selectOnly(const QModelIndex &index);

    graph::Graph &m_graph;
    ThreadListModel *m_model;
    const l10n::AppLocalizations *m_texts;
    graph::Subscription m_swipeSettings;
    bool m_showAccount = false;
    std::optional<QString> m_selectedKey;
    QString m_hovered;
    QDateTime m_now;
    bool m_keyboardMove = false;
    bool m_syncingCurrent = false;

    // The gesture of the pointer that is down.
    Gesture m_gesture = Gesture::none;
    QPoint m_pressPos;
    QString m_pressKey;
    // A plain press selects on release, so that a swipe or a drag leaves the selection alone.
    bool m_selectOnRelease = false;
    QList<domain::MailThread> m_dragged;
    bool m_publishQueued = false;
    QPointer<QMenu> m_menu;
    // Horizontal touchpad scrolling: the row being moved and the quiet time that ends the gesture.
    QString m_wheelKey;
    QTimer m_wheelEnd;
    // Pull-to-refresh.
    qreal m_pulled = 0;
    bool m_refreshing = false;
    QTimer m_pullEnd;
    Spinner *m_pullIndicator;

    HoverToolbar *m_toolbar;
    RowSwipes *m_swipes;
    QVariantAnimation *m_spinner;
    QTimer m_moreCheck;
};

}  // namespace qm::ui::inbox
