/*
 * Paints a horizontal line of the theme's line width, centred in a box of fixed height that
 * stretches across its width.
 */
#include "ui/widgets/divider.h"

#include "core/theme/theme_tokens.h"

#include <QPainter>

namespace qm::ui {

Divider::Divider(int height, QWidget *parent) : QWidget(parent) {
    // The height never drops below the line width, so a request of 0 still leaves room for the
    // line.
    setFixedHeight(std::max(height, core::theme::tokens::lineWidth));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const int line = core::theme::tokens::lineWidth;
    // Centred by integer division: a 24-pixel box with a 1-pixel line draws it on row 11.
    painter.fillRect(QRect(0, (height() - line) / 2, width(), line), palette().color(QPalette::Mid));
}

}  // namespace qm::ui
