#include "data/notify/platform/linux/freedesktop_notifications.h"

#include "core/errors/errors.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorosignal.h>

namespace qm::data::notify {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
constexpr int callTimeoutMs = 10'000;

[[noreturn]] void throwFor(const QDBusError &error) {
    const QString text = QStringLiteral("Notification service call failed: ") + error.name();
    switch (error.type()) {
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
            throw core::TimeoutError(text);
        case QDBusError::ServiceUnknown:
        case QDBusError::NoServer:
        case QDBusError::Disconnected:
        case QDBusError::NoNetwork:
            throw core::IoError(text);
        default:
            throw core::ProtocolError(text);
    }
}

// One method call on the notification server, awaited on the event loop.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, callTimeoutMs));
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throwFor(watcher.error());
    }
    co_return reply;
}

QDBusMessage methodCall(const QString &method) {
    return QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
}

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)) {}

FreedesktopNotifications::~FreedesktopNotifications() = default;

QCoro::Task<bool> FreedesktopNotifications::initialize(NotificationIdentity identity, ActivationHandler onActivated) {
    if (!m_bus.isConnected()) {
        throw core::IoError(QStringLiteral("No session bus"));
    }
    m_appName = identity.displayName;
    m_onActivated = std::move(onActivated);
    // Subscribed by the server's name, so only signals sent by the server's current owner arrive here:
    // another program on the bus cannot forge a click.
    if (!m_subscribed) {
        m_subscribed = m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                                     SLOT(onActionInvoked(uint, QString))) &&
                       m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                                     SLOT(onNotificationClosed(uint, uint)));
        if (!m_subscribed) {
            throw core::IoError(QStringLiteral("Could not subscribe to the notification server"));
        }
    }
    // Whether a server is there at all; what it can do is asked again before each notification.
    co_await readsMarkup(m_bus);
    co_return true;
}

QCoro::Task<bool> FreedesktopNotifications::readsMarkup(QDBusConnection bus) {
    const QDBusMessage reply = co_await call(bus, methodCall(QStringLiteral("GetCapabilities")));
    co_return reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
}

QCoro::Task<> FreedesktopNotifications::show(Notification notification) {
    QPointer<FreedesktopNotifications> self(this);
    // Another server can take the name at any time (a desktop restarts its notifier): what the server at start
    // could do says nothing about the one that gets this notification.
    auto asking = readsMarkup(m_bus);
    const bool markup = co_await std::move(asking);
    if (!self) {
        co_return;
    }
    QDBusMessage message = methodCall(QStringLiteral("Notify"));
    // Subjects are the sender's text: a server that reads markup must see it as plain text.
    const QString body = markup ? notification.body.toHtmlEscaped() : notification.body;
    const QVariantMap hints{{QStringLiteral("category"), QStringLiteral("email.arrived")}};
    message.setArguments({m_appName, uint{0}, QString(), notification.title, body,
                          QStringList{defaultAction, QString()}, hints, int{-1}});
    ++m_unanswered;
    QDBusMessage reply;
    try {
        auto calling = call(m_bus, message);
        reply = co_await std::move(calling);
    } catch (...) {
        if (self && --m_unanswered == 0) {
            m_earlyClicks.clear();
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    const uint serverId = reply.arguments().value(0).toUInt();
    const bool clicked = m_earlyClicks.remove(serverId);
    if (--m_unanswered == 0) {
        m_earlyClicks.clear();
    }
    if (!clicked) {
        m_payloads.insert(serverId, notification.payload);
    } else if (m_onActivated) {
        m_onActivated(notification.payload);
    }
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString &actionKey) {
    if (actionKey != defaultAction) {
        return;
    }
    const auto it = m_payloads.constFind(serverId);
    if (it == m_payloads.constEnd()) {
        if (m_unanswered > 0) {
            m_earlyClicks.insert(serverId);
        }
        return;  // not one of ours, or already clicked
    }
    const QString payload = *it;
    m_payloads.erase(it);
    if (m_onActivated) {
        m_onActivated(payload);
    }
}

void FreedesktopNotifications::onNotificationClosed(uint serverId, uint reason) {
    Q_UNUSED(reason);
    m_payloads.remove(serverId);
}

}  // namespace qm::data::notify
