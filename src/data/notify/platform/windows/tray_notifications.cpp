/*
 * Adapts a tray icon object to the facility through Qt's string-based signals and invokeMethod.
 * initialize connects the icon's messageClicked to a slot that passes the handler the payload
 * stored by the latest show.
 */
#include "data/notify/platform/windows/tray_notifications.h"

#include "core/errors/errors.h"

#include <QMetaObject>

namespace qm::data::notify {

TrayNotifications::TrayNotifications(QObject *trayIcon, QObject *parent) : QObject(parent), m_trayIcon(trayIcon) {}

QCoro::Task<bool> TrayNotifications::initialize(NotificationIdentity identity, ActivationHandler onActivated) {
    Q_UNUSED(identity);  // the shell names the toasts after the executable's version resource
    if (!m_trayIcon) {
        throw core::StateError(QStringLiteral("No tray icon"));
    }
    m_onActivated = std::move(onActivated);
    // Dropping earlier connections first lets initialize run again without one click being
    // reported twice.
    disconnect(m_trayIcon, nullptr, this, nullptr);
    co_return static_cast<bool>(connect(m_trayIcon, SIGNAL(messageClicked()), this, SLOT(onMessageClicked())));
}

QCoro::Task<> TrayNotifications::show(Notification notification) {
    if (!m_trayIcon) {
        throw core::StateError(QStringLiteral("No tray icon"));
    }
    m_lastPayload = notification.payload;
    // False when the object has no invokable showMessage taking two strings, which becomes a
    // StateError.
    const bool shown = QMetaObject::invokeMethod(m_trayIcon, "showMessage", Q_ARG(QString, notification.title),
                                                 Q_ARG(QString, notification.body));
    if (!shown) {
        throw core::StateError(QStringLiteral("The tray icon cannot show messages"));
    }
    co_return;
}

void TrayNotifications::onMessageClicked() {
    if (m_onActivated) {
        m_onActivated(m_lastPayload);
    }
}

}  // namespace qm::data::notify
