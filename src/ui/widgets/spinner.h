#pragma once

#include <QWidget>

class QVariantAnimation;

namespace qm::ui {

// An indeterminate progress spinner: an arc turning in the primary colour while the widget is shown. With a
// fixed progress (0 to 1) it shows that share of the circle instead and stands still.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size, QWidget *parent = nullptr);

    // A value in 0..1 freezes the spinner at that share; a negative value makes it turn again.
    void setProgress(qreal progress);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_turn;
    qreal m_progress = -1;
};

// Paints one frame of a spinner arc into `rect`.
void paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color, qreal angle, qreal span);

}  // namespace qm::ui
