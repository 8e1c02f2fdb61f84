#pragma once

#include <QColor>
#include <QIcon>

namespace qm::ui::compose_icons {

// Line icons of the composer, drawn in one colour at the screen's pixel ratio; `size` is in logical pixels.
QIcon close(const QColor &color, int size);
QIcon attach(const QColor &color, int size);
// A paper plane; mirrored when `rightToLeft`, so that it points the way the text reads.
QIcon send(const QColor &color, int size, bool rightToLeft);
QIcon file(const QColor &color, int size);

}  // namespace qm::ui::compose_icons
