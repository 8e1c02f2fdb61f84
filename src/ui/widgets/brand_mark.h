#pragma once

#include <QWidget>

class QPainter;

namespace qm::ui {

// Paints the client's logo with its top-left corner at `topLeft`: a rounded square of side `size` filled with the
// brand gradient, its drop shadow, and a white envelope in the centre.
void paintBrandMark(QPainter &painter, QPointF topLeft, qreal size, bool withShadow = true);
// Only the shadow of a mark placed there.
void paintBrandMarkShadow(QPainter &painter, QPointF topLeft, qreal size);

// How far the mark's shadow reaches beyond its square, per side.
QMarginsF brandMarkShadowMargins(qreal size);

// The logo as a widget of `size` by `size` logical pixels; its shadow is painted beyond that square, over the
// parent, as a drop shadow is.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int size, QWidget *parent = nullptr);
    int markSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
};

}  // namespace qm::ui
