#pragma once

#include <QIcon>

#include <functional>

class QPainter;

namespace qm::ui {

// An icon painted by code on a transparent square of `size` logical pixels at the screen's pixel ratio, with
// antialiasing on.
QIcon drawnIcon(int size, const std::function<void(QPainter &)> &paint);

}  // namespace qm::ui
