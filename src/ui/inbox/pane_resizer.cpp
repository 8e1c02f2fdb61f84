/*
 * Draws the resizer strip and turns mouse gestures into the three callbacks. A QVariantAnimation
 * carries the line's width between the thin and the thick size: entering runs it forward, leaving
 * runs it backward, and paintEvent reads the width through lineWidth and derives the colour from
 * it. A left press starts a drag, each move reports the change in global x since the previous
 * event, and the release ends it, calling dragEnd only if something moved.
 */
#include "ui/inbox/pane_resizer.h"

#include "core/theme/inbox_tokens.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace qm::ui::inbox {

namespace sizes = core::theme::inbox;

PaneResizer::PaneResizer(Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_line(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("paneResizer"));
    setFixedWidth(sizes::resizerWidth);
    setCursor(Qt::SplitHCursor);
    setMouseTracking(true);
    m_line->setDuration(sizes::resizerAnimationMs);
    m_line->setStartValue(qreal(sizes::resizerLine));
    m_line->setEndValue(qreal(sizes::resizerLineHover));
    // Every animation step schedules a repaint; paintEvent then reads the in-between width.
    connect(m_line, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// While the animation runs, its current value; otherwise the resting width m_hovered implies, so a
// stopped or never-started animation still paints the right line.
qreal PaneResizer::lineWidth() const {
    if (m_line->state() == QAbstractAnimation::Running)
        return m_line->currentValue().toReal();
    return m_hovered ? sizes::resizerLineHover : sizes::resizerLine;
}

void PaneResizer::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // Flipping the direction of a running animation turns the line back from its present width
    // instead of jumping; only a stopped one needs start().
    m_line->setDirection(hovered ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (m_line->state() != QAbstractAnimation::Running)
        m_line->start();
    update();
}

void PaneResizer::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const qreal width = lineWidth();
    // Between the thin and the thick line the colour moves from the outline to the primary colour.
    const qreal t = (width - sizes::resizerLine) / (sizes::resizerLineHover - sizes::resizerLine);
    // The palette's Mid and Highlight roles are the ends of the blend, at t = 0 and t = 1; with a
    // 1 and a 3 pixel line, a width of 2 gives t = 0.5, halfway between them.
    const QColor from = palette().color(QPalette::Mid);
    const QColor to = palette().color(QPalette::Highlight);
    // Alpha is not blended; fromRgbF leaves it at 1.0, so the line is always opaque.
    const QColor color = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                          float(from.blueF() + (to.blueF() - from.blueF()) * t));
    // Centred in the strip: an 8-pixel strip with a 3-pixel line fills from x = 2.5.
    painter.fillRect(QRectF((this->width() - width) / 2.0, 0, width, height()), color);
}

void PaneResizer::enterEvent(QEnterEvent *event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void PaneResizer::leaveEvent(QEvent *event) {
    // During a drag the pointer easily leaves the narrow strip; the line stays thick and the
    // release decides instead.
    if (!m_dragging)
        setHovered(false);
    QWidget::leaveEvent(event);
}

void PaneResizer::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_moved = false;
    // Global coordinates, so the delta does not depend on where the strip sits after the panes it
    // separates have been resized.
    m_lastX = event->globalPosition().x();
}

void PaneResizer::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragging)
        return;
    const qreal x = event->globalPosition().x();
    // The delta since the previous event, storing x for the next: from 100 to 104 reports 4, or -4
    // in a right-to-left layout.
    const qreal moved = x - std::exchange(m_lastX, x);
    if (moved == 0)
        return;
    m_moved = true;
    if (m_callbacks.drag)
        m_callbacks.drag(layoutDirection() == Qt::RightToLeft ? -moved : moved);
}

void PaneResizer::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // A release outside the strip drops the hover that leaveEvent skipped while dragging.
    if (!rect().contains(event->position().toPoint()))
        setHovered(false);
    // A click without movement is no drag and stores nothing.
    if (m_moved && m_callbacks.dragEnd)
        m_callbacks.dragEnd();
}

void PaneResizer::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_callbacks.reset)
        m_callbacks.reset();
}

}  // namespace qm::ui::inbox
