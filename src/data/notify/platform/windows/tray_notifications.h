#pragma once

#include "data/notify/notification_facility.h"

#include <QObject>
#include <QPointer>

namespace qm::data::notify {

// Windows: the tray icon's messages, which the shell shows as toasts. A tray message carries no identifier
// and only the latest one can be clicked, so a click reports the payload of the message shown last.
// The tray icon (a QSystemTrayIcon owned by the desktop shell) is reached through its meta-object, so that
// this layer needs no widgets.
class TrayNotifications : public QObject, public NotificationFacility {
    Q_OBJECT

public:
    explicit TrayNotifications(QObject *trayIcon, QObject *parent = nullptr);

    QCoro::Task<bool> initialize(NotificationIdentity identity, ActivationHandler onActivated) override;
    QCoro::Task<> show(Notification notification) override;

private Q_SLOTS:
    void onMessageClicked();

private:
    QPointer<QObject> m_trayIcon;
    ActivationHandler m_onActivated;
    QString m_lastPayload;
};

}  // namespace qm::data::notify
