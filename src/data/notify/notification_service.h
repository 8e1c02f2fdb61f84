#pragma once

#include "data/notify/notification_facility.h"

#include <QObject>

#include <memory>

namespace qm::data::notify {

// Shows the client's desktop notifications and reports clicks with the clicked notification's payload.
// Until init has succeeded, notifications are dropped.
class NotificationService : public QObject {
    Q_OBJECT

public:
    using OpenHandler = NotificationFacility::ActivationHandler;

    explicit NotificationService(std::unique_ptr<NotificationFacility> facility, QObject *parent = nullptr);
    ~NotificationService() override;

    // Registers the client with the facility. Failures are logged ("Notifications unavailable") and leave
    // the service not ready; they never reach the caller. The channel title has no use on the current
    // platforms: it is taken for facilities that group notifications into channels.
    QCoro::Task<> init(QString channelTitle, OpenHandler onOpen);
    // Shows one notification under the next identifier; does nothing when not ready.
    QCoro::Task<> show(QString title, QString body, QString payload);

    bool isReady() const { return m_ready; }
    int nextId() const { return m_nextId; }

private:
    std::unique_ptr<NotificationFacility> m_facility;
    bool m_ready = false;
    int m_nextId = 0;
};

}  // namespace qm::data::notify
