#pragma once

#include <Qt>

namespace qm::ui {

// The leading edge of `direction` as an absolute alignment: left when left-to-right, right when right-to-left.
// Absolute, so that a widget or text running the other way does not mirror it a second time.
inline Qt::Alignment leadingEdge(Qt::LayoutDirection direction) {
    return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

inline Qt::Alignment trailingEdge(Qt::LayoutDirection direction) {
    return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight);
}

}  // namespace qm::ui
