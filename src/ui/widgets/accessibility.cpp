#include "ui/widgets/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qm::ui {

namespace {

const char kRoleProperty[] = "qmAccessibleRole";

// Qt asks the factories before its own interfaces, for each class of the object from the most derived up.
QAccessibleInterface *roleFactory(const QString &, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    return role.isValid() ? new QAccessibleWidget(widget, QAccessible::Role(role.toInt())) : nullptr;
}

}  // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, int(role));
}

void announce(QWidget *region, const QString &text) {
    // Qt 6.4 has no announcement call; an alert that appears is what Orca (AT-SPI) and Narrator (UI
    // Automation) speak, and the alert event is what the Windows bridge passes on.
    region->setAccessibleName(text);
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent alert(region, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace qm::ui
