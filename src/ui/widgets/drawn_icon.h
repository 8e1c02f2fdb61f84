#pragma once

#include <QIcon>

#include <functional>

class QPainter;

namespace qm::ui {

// An icon painted by code on a transparent square of `size` logical pixels at the screen's pixel ratio, with
// antialiasing on.
QIcon drawnIcon(int size, const std::function<void(QPainter &)> &paint);
// An icon of `size` logical pixels at the screen's pixel ratio, antialiased, painted on a square of `units` by
// `units` (the drawing's own grid, scaled to the size).
QIcon drawnIcon(int size, qreal units, const std::function<void(QPainter &)> &paint);

}  // namespace qm::ui
