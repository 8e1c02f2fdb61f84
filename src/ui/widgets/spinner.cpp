/*
 * Draws a round progress arc and animates it. paintSpinner paints one frame. Spinner calls it
 * either with a 270-degree arc whose start follows a looping 0-to-360 QVariantAnimation, or with a
 * still arc for a known share. m_progress picks the mode, and a negative value means turning. The
 * animation runs only while the widget is shown, so showEvent, hideEvent and setProgress each
 * start or stop it.
 */
#include "ui/widgets/spinner.h"

#include "core/theme/theme_tokens.h"

#include <QPainter>
#include <QVariantAnimation>

namespace qm::ui {

namespace tokens = core::theme::tokens;

namespace {
// The turning arc covers this many degrees.
constexpr qreal kArcSpan = 270;
}  // namespace

void paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color, qreal angle, qreal span) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen widens with the widget past the token size but never thins below the token stroke: a
    // rect twice spinnerSize wide gets twice spinnerStroke.
    const qreal stroke = tokens::spinnerStroke * std::max<qreal>(1.0, rect.width() / tokens::spinnerSize);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc = rect.adjusted(stroke, stroke, -stroke, -stroke);
    // drawArc counts sixteenths of a degree counterclockwise from three o'clock, so 90 - angle
    // puts angle 0 at twelve o'clock and the negative span runs clockwise.
    painter.drawArc(arc, int((90 - angle) * 16), int(-span * 16));
    painter.restore();
}

Spinner::Spinner(int size, QWidget *parent) : QWidget(parent), m_turn(new QVariantAnimation(this)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(tokens::spinnerPeriodMs);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::setProgress(qreal progress) {
    m_progress = progress;
    // A negative value restarts the turning only when visible; otherwise showEvent starts it once
    // the widget appears.
    if (progress >= 0)
        m_turn->stop();
    else if (isVisible())
        m_turn->start();
    update();
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QColor color = palette().color(QPalette::Highlight);
    // Progress above 1 is clamped to a full circle; 0.25 draws a quarter from twelve to three
    // o'clock.
    if (m_progress >= 0)
        paintSpinner(painter, QRectF(rect()), color, 0, 360 * std::min<qreal>(1.0, m_progress));
    else
        paintSpinner(painter, QRectF(rect()), color, m_turn->currentValue().toReal(), kArcSpan);
}

void Spinner::showEvent(QShowEvent *event) {
    if (m_progress < 0)
        m_turn->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event) {
    m_turn->stop();
    QWidget::hideEvent(event);
}

}  // namespace qm::ui
