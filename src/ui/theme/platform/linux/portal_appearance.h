#pragma once

#include "ui/theme/system_appearance.h"

#include <QDBusConnection>
#include <QDBusVariant>

#include <optional>

namespace qm::ui {

// The desktop's appearance setting through the freedesktop settings portal ("org.freedesktop.appearance",
// "color-scheme": 1 prefers dark, 0 and 2 light), read once and then followed by its change signal. Until the
// portal answers, and when there is none, the fallback given holds.
class PortalAppearance : public SystemAppearance {
    Q_OBJECT
public:
    PortalAppearance(QDBusConnection connection, core::theme::Brightness fallback, QObject *parent = nullptr);

    core::theme::Brightness current() const override { return m_current; }
    // Whether the portal has told the setting, and whether the first reading is still under way (for tests).
    bool answered() const { return m_answered; }
    bool reading() const { return m_reading; }

    // The brightness a portal value asks for, if it names one; unwraps nested variants (the older Read method
    // answers a variant inside a variant).
    static std::optional<core::theme::Brightness> fromPortalValue(const QVariant &value);

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &method);
    void take(const QVariant &value);

    QDBusConnection m_connection;
    core::theme::Brightness m_current;
    bool m_answered = false;
    bool m_reading = false;
};

}  // namespace qm::ui
