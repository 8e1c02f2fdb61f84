#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QVariantAnimation;

namespace qm::ui::inbox {

// The rows moved aside by a swipe, keyed by the conversation's key, and their animations: sliding back or out
// of sight, and closing the row's height. The view asks here what to paint and where.
class RowSwipes : public QObject {
    Q_OBJECT
public:
    // `repaint` redraws one row; `relayout` lays the rows out again (a row's height changed).
    RowSwipes(std::function<void(const QString &)> repaint, std::function<void()> relayout, QObject *parent = nullptr);

    qreal offset(const QString &key) const;
    // 1 = full height, 0 = gone.
    qreal collapse(const QString &key) const;
    // Let go and on its way (back, out, or waiting for its action): new gestures leave it alone.
    bool isSettling(const QString &key) const;
    bool contains(const QString &key) const { return m_swipes.contains(key); }

    // Moves the row to `offset` pixels, stopping any animation of it.
    void move(const QString &key, qreal offset);
    void setSettling(const QString &key);
    // Animates the row's offset to `to`; `done` runs at the end if the row is still tracked.
    void slide(const QString &key, qreal to, int durationMs, std::function<void()> done);
    // Animates the row's height down to nothing; `done` runs at the end.
    void close(const QString &key, int durationMs, std::function<void()> done);
    // Forgets the row (its animation stops); true if it was tracked.
    bool forget(const QString &key);

private:
    struct Swipe {
        qreal offset = 0;
        qreal collapse = 1;
        bool settling = false;
        QPointer<QVariantAnimation> animation;
    };
    QVariantAnimation *animate(const QString &key, qreal from, qreal to, int durationMs);

    std::function<void(const QString &)> m_repaint;
    std::function<void()> m_relayout;
    QHash<QString, Swipe> m_swipes;
};

}  // namespace qm::ui::inbox
