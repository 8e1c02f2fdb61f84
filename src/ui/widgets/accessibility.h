#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace qm::ui {

// Gives `widget` the role assistive technology reports for it, where Qt's own choice says nothing (a scroll
// area is a "filler" to AT-SPI) or is wrong (a notice is an alert).
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// Says `text` through `region`, an alert (see setAccessibleRole): names it and raises the alert event. Screen
// readers speak an alert when it appears, so call this while the region is hidden, then show it.
void announce(QWidget *region, const QString &text);

}  // namespace qm::ui
