#pragma once

#include "data/notify/notification_facility.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>

namespace qm::data::notify {

// Notifications through the desktop's org.freedesktop.Notifications service. Each notification carries a
// "default" action, which the server reports back through ActionInvoked when the notification is clicked.
class FreedesktopNotifications : public QObject, public NotificationFacility {
    Q_OBJECT

public:
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~FreedesktopNotifications() override;

    QCoro::Task<bool> initialize(NotificationIdentity identity, ActivationHandler onActivated) override;
    QCoro::Task<> show(Notification notification) override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    // Whether the name's current owner reads the body as markup (then the body is sent escaped).
    static QCoro::Task<bool> readsMarkup(QDBusConnection bus);

    QDBusConnection m_bus;
    QString m_appName;
    ActivationHandler m_onActivated;
    bool m_subscribed = false;
    QHash<uint, QString> m_payloads;  // by the server's notification id, while the notification is open
    // The server's signals can overtake the answer to Notify on our side: a click on an id we do not know yet
    // is kept while a Notify is unanswered, and honoured when that id comes back.
    int m_unanswered = 0;
    QSet<uint> m_earlyClicks;
};

}  // namespace qm::data::notify
