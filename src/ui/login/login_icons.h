#pragma once

#include <QColor>
#include <QIcon>

namespace qm::ui::login_icons {

// Small line icons for the sign-in fields, drawn in one colour at any device pixel ratio.
QIcon atSign(const QColor &color);
QIcon lock(const QColor &color);
// An open eye, or a crossed-out one.
QIcon eye(const QColor &color, bool crossed);

// One frame of the busy indicator: an arc of a circle of `size` pixels with a `stroke`-pixel line, turned by
// `angle` degrees.
QIcon spinnerFrame(const QColor &color, int size, qreal stroke, qreal angle);

}  // namespace qm::ui::login_icons
