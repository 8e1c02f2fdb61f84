#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace qm::data::notify {

// How the client introduces itself to the operating system's notification facility.
struct NotificationIdentity {
    QString displayName;
    QString appUserModelId;  // Windows only
    QString activatorGuid;   // Windows only

    static NotificationIdentity quillmarMail();
};

// One notification: two lines of text and the payload handed back when it is clicked.
struct Notification {
    int id = 0;  // the client's own number, never reused within a run
    QString title;
    QString body;
    QString payload;

    friend bool operator==(const Notification &, const Notification &) = default;
};

// The operating system's notification facility. One implementation per platform.
class NotificationFacility {
public:
    using ActivationHandler = std::function<void(const QString &payload)>;

    virtual ~NotificationFacility() = default;

    // Registers the identity and the click handler. The answer says whether notifications can be shown;
    // throws (IoError, TimeoutError, ProtocolError) when the facility cannot be reached at all.
    virtual QCoro::Task<bool> initialize(NotificationIdentity identity, ActivationHandler onActivated) = 0;
    virtual QCoro::Task<> show(Notification notification) = 0;
};

}  // namespace qm::data::notify
