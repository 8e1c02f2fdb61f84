/*
 * Keeps each swiped row's state in a hash keyed by the row's key; a key not in it reads as offset
 * 0 at full height. move and animate create the entry on first use, while setSettling, slide and
 * close do nothing for an unknown key, so a gesture begins with move. A new animation stops the
 * row's previous one, and DeleteWhenStopped frees it, which the QPointer then reads as null.
 * Offset changes call the repaint callback for that row, height changes the relayout callback.
 */
#include "ui/inbox/row_swipes.h"

#include <QVariantAnimation>

namespace qm::ui::inbox {

RowSwipes::RowSwipes(std::function<void(const QString &)> repaint, std::function<void()> relayout, QObject *parent)
    : QObject(parent), m_repaint(std::move(repaint)), m_relayout(std::move(relayout)) {}

qreal RowSwipes::offset(const QString &key) const {
    const auto it = m_swipes.constFind(key);
    return it == m_swipes.cend() ? 0 : it->offset;
}

qreal RowSwipes::collapse(const QString &key) const {
    const auto it = m_swipes.constFind(key);
    return it == m_swipes.cend() ? 1 : it->collapse;
}

bool RowSwipes::isSettling(const QString &key) const {
    const auto it = m_swipes.constFind(key);
    return it != m_swipes.cend() && it->settling;
}

void RowSwipes::move(const QString &key, qreal offset) {
    Swipe &swipe = m_swipes[key];
    if (swipe.animation)
        swipe.animation->stop();
    swipe.offset = offset;
    m_repaint(key);
}

void RowSwipes::setSettling(const QString &key) {
    if (m_swipes.contains(key))
        m_swipes[key].settling = true;
}

// Stops the row's running animation before replacing it; the new one is parented to this object,
// not yet started, and the caller connects and starts it.
QVariantAnimation *RowSwipes::animate(const QString &key, qreal from, qreal to, int durationMs) {
    Swipe &swipe = m_swipes[key];
    if (swipe.animation)
        swipe.animation->stop();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(durationMs);
    swipe.animation = animation;
    return animation;
}

void RowSwipes::slide(const QString &key, qreal to, int durationMs, std::function<void()> done) {
    if (!m_swipes.contains(key))
        return;
    // Starts from the row's current offset, so an interrupted slide carries on from where the row
    // is.
    auto *animation = animate(key, m_swipes[key].offset, to, durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, key](const QVariant &value) {
        if (m_swipes.contains(key)) {
            m_swipes[key].offset = value.toReal();
            m_repaint(key);
        }
    });
    // `done` runs only if the row is still tracked, but the row is repainted either way so its
    // last state is drawn.
    connect(animation, &QVariantAnimation::finished, this, [this, key, done = std::move(done)] {
        if (m_swipes.contains(key))
            done();
        m_repaint(key);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RowSwipes::close(const QString &key, int durationMs, std::function<void()> done) {
    if (!m_swipes.contains(key))
        return;
    // Always from full height to none, whatever collapse currently holds.
    auto *animation = animate(key, 1.0, 0.0, durationMs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, key](const QVariant &value) {
        if (m_swipes.contains(key)) {
            m_swipes[key].collapse = value.toReal();
            m_relayout();
        }
    });
    // Unlike slide, `done` runs without checking that the key is still tracked.
    connect(animation, &QVariantAnimation::finished, this, std::move(done));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool RowSwipes::forget(const QString &key) {
    const auto it = m_swipes.find(key);
    if (it == m_swipes.end())
        return false;
    // stop() does not emit finished, so the callback waiting on that animation never runs.
    if (it->animation)
        it->animation->stop();
    m_swipes.erase(it);
    return true;
}

}  // namespace qm::ui::inbox
