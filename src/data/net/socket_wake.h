#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>

namespace qm::data::net {

// The one waiter of a socket's reading coroutine, resumed by the socket's activity or at a deadline. The IMAP,
// SMTP and probing connections each keep one and loop on their own condition after every resume, so a wake with
// nothing new is harmless.
class SocketWake : public QObject {
public:
    // `onDeadline` runs when a wait's limit passes, just before the waiter resumes.
    explicit SocketWake(QObject *parent = nullptr, std::function<void()> onDeadline = {});

    struct Awaiter {
        SocketWake *wake;
        std::chrono::milliseconds limit;
        bool ready;
        bool await_ready() const noexcept { return ready; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept {
            wake->m_waiter = waiter;
            wake->m_deadline.start(limit);
        }
        void await_resume() const noexcept {}
    };
    // Suspends until the next wake or until `limit` passes; not at all when `ready`.
    Awaiter wait(std::chrono::milliseconds limit, bool ready = false) { return Awaiter{this, limit, ready}; }

    // Resumes the waiter at once.
    void now();
    // Resumes the waiter on a later turn of the event loop, not inside the socket's signal: the waiter may close
    // the socket. At most one wake is posted, and only while a wait is suspended, so a signal that fires twice
    // never resumes a finished wait.
    void post();
    // Forgets the waiter without resuming it (its owner is going away).
    void forget();

private:
    QTimer m_deadline;
    std::coroutine_handle<> m_waiter;
    std::function<void()> m_onDeadline;
    bool m_posted = false;
};

}  // namespace qm::data::net
