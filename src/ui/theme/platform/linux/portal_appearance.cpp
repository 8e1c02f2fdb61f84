#include "ui/theme/platform/linux/portal_appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace qm::ui {

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString group = QStringLiteral("org.freedesktop.appearance");
const QString key = QStringLiteral("color-scheme");

}  // namespace

PortalAppearance::PortalAppearance(QDBusConnection connection, core::theme::Brightness fallback, QObject *parent)
    : SystemAppearance(parent), m_connection(std::move(connection)), m_current(fallback) {
    if (!m_connection.isConnected())
        return;
    // The slot is found by its signature text, which names QDBusVariant: its type must be known by name before
    // the first message of the process has made it so, or the subscription silently fails.
    qRegisterMetaType<QDBusVariant>();
    // Subscribe before reading, so a change between the two is not lost.
    m_connection.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    m_reading = true;
    read(QStringLiteral("ReadOne"));
}

std::optional<core::theme::Brightness> PortalAppearance::fromPortalValue(const QVariant &value) {
    QVariant inner = value;
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>())
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    switch (scheme) {
        case 1:
            return core::theme::Brightness::dark;
        case 0:  // no preference: the light look
        case 2:
            return core::theme::Brightness::light;
        default:
            return std::nullopt;
    }
}

void PortalAppearance::read(const QString &method) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call << group << key;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (method == QStringLiteral("ReadOne") &&
            reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
            // Portals older than version 2 have only Read.
            read(QStringLiteral("Read"));
            return;
        }
        m_reading = false;
        // Anything but an answer (no portal, no such setting) leaves the fallback.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            take(reply.arguments().constFirst());
    });
}

void PortalAppearance::onSettingChanged(const QString &changedGroup, const QString &changedKey,
                                        const QDBusVariant &value) {
    if (changedGroup == group && changedKey == key)
        take(value.variant());
}

void PortalAppearance::take(const QVariant &value) {
    const auto brightness = fromPortalValue(value);
    if (!brightness)
        return;
    m_answered = true;
    if (*brightness == m_current)
        return;
    m_current = *brightness;
    emit changed(m_current);
}

std::unique_ptr<SystemAppearance> createSystemAppearance() {
    return std::make_unique<PortalAppearance>(QDBusConnection::sessionBus(), toolkitBrightness());
}

}  // namespace qm::ui
