#pragma once

#include <QColor>
#include <QIcon>

#include "ui/widgets/palette_icon.h"

namespace qm::ui::login_icons {

// Small line icons for the sign-in fields, drawn in one colour of the palette at any device pixel ratio.
QIcon atSign(IconInk ink);
QIcon lock(IconInk ink);
// An open eye, or a crossed-out one.
QIcon eye(IconInk ink, bool crossed);

// One frame of the busy indicator: an arc of a circle of `size` pixels with a `stroke`-pixel line, turned by
// `angle` degrees.
QIcon spinnerFrame(const QColor &color, int size, qreal stroke, qreal angle);

}  // namespace qm::ui::login_icons
