/*
 * Wraps one platform facility. init registers a fixed identity and the click handler and records
 * whether the facility answered yes, and show numbers each notification and forwards it only after
 * that. In both paths a std::exception from the facility is logged and not passed on.
 */
#include "data/notify/notification_service.h"

#include "core/logging/app_logger.h"

#include <QPointer>

namespace qm::data::notify {

namespace {

const core::AppLogger &logger() {
    static const core::AppLogger log{QStringLiteral("Notifications")};
    return log;
}

}  // namespace

NotificationIdentity NotificationIdentity::quillmarMail() {
    return {QStringLiteral("Quillmar Mail"), QStringLiteral("Quillmar.QuillmarMail"),
            QStringLiteral("{6F0C2B4E-3A9D-4C57-8E21-B7D54A1F9C03}")};
}

NotificationService::NotificationService(std::unique_ptr<NotificationFacility> facility, QObject *parent)
    : QObject(parent), m_facility(std::move(facility)) {}

NotificationService::~NotificationService() = default;

QCoro::Task<> NotificationService::init(QString channelTitle, OpenHandler onOpen) {
    Q_UNUSED(channelTitle);
    // The guard keeps the answer from being stored if the service was destroyed while the facility
    // was being awaited.
    QPointer<NotificationService> self(this);
    bool ready = false;
    try {
        ready = co_await m_facility->initialize(NotificationIdentity::quillmarMail(), std::move(onOpen));
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Notifications unavailable"), error);
        ready = false;
    }
    if (self) {
        m_ready = ready;
    }
}

QCoro::Task<> NotificationService::show(QString title, QString body, QString payload) {
    if (!m_ready) {
        co_return;
    }
    // The id is taken and incremented before the await, so overlapping calls still get distinct
    // ids, counting from 0.
    Notification notification{m_nextId++, std::move(title), std::move(body), std::move(payload)};
    // Callers do not wait for the result: a facility that went away only costs this one notification.
    try {
        co_await m_facility->show(std::move(notification));
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Notifications unavailable"), error);
    }
}

}  // namespace qm::data::notify
