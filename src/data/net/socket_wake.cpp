/*
 * Holds at most one suspended coroutine and resumes it from a timer deadline, a direct call or a
 * queued event, each through now().
 */
#include "data/net/socket_wake.h"

#include <QMetaObject>

#include <utility>

namespace qm::data::net {

SocketWake::SocketWake(QObject *parent, std::function<void()> onDeadline)
    : QObject(parent), m_onDeadline(std::move(onDeadline)) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_onDeadline) {
            m_onDeadline();
        }
        now();
    });
}

void SocketWake::now() {
    // Stopped and cleared before the resume: the resumed coroutine may start a new wait, whose
    // timer and handle must outlive this call.
    m_deadline.stop();
    if (auto waiter = std::exchange(m_waiter, {})) {
        waiter.resume();
    }
}

void SocketWake::post() {
    if (!m_waiter || m_posted) {
        return;
    }
    m_posted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before resuming, so a post made while the waiter runs can queue again.
            m_posted = false;
            now();
        },
        Qt::QueuedConnection);
}

void SocketWake::forget() {
    m_deadline.stop();
    m_waiter = {};
}

}  // namespace qm::data::net
