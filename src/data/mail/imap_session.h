#pragma once

#include "core/errors/errors.h"
#include "core/errors/failure_kind.h"
#include "data/imap/connection.h"
#include "data/mail/imap_connector.h"
#include "domain/models/mail_account.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>

namespace qm::data::mail {

// One account's IMAP connection, used by one operation at a time in the order of their run() calls. Connects
// lazily; an operation that fails on the network is run once more on a fresh connection.
class ImapSession : public std::enable_shared_from_this<ImapSession> {
public:
    // An operation is usually a coroutine lambda. Its captures live in the closure, not in the coroutine frame:
    // the frame reads them through the closure for as long as it runs. run() keeps the closure (its own copy of
    // the std::function) alive until the operation's task has finished, also across the one retry; whoever
    // calls an Operation elsewhere must do the same. Build operations in plain functions that capture by value
    // (never references to a caller's locals or to a coroutine's parameters), and use Operation<void> when
    // there is no result.
    template <typename T>
    using Operation = std::function<QCoro::Task<T>(imap::Connection &)>;

    ImapSession(std::shared_ptr<const ImapConnector> connector, domain::MailAccount account, QString password);
    ~ImapSession();

    const domain::MailAccount &account() const { return m_account; }

    // Queues the operation after every earlier one; its result or failure reaches this caller only, and a
    // failure never stops the queue. An operation must not run() on its own session (it would wait on itself).
    template <typename T>
    QCoro::Task<T> run(Operation<T> operation) {
        auto self = shared_from_this();
        co_await Turn{self.get()};
        TurnRelease release{self.get()};
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await self->attempt(operation);
                co_return;
            } else {
                co_return co_await self->attempt(operation);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Anything but a network failure (a NO, a missing folder, bad data) reaches the caller at once.
        if (!core::isTransient(failure)) {
            std::rethrow_exception(failure);
        }
        // Once more on a new connection, and that outcome is final.
        co_await self->close();
        if constexpr (std::is_void_v<T>) {
            co_await self->attempt(operation);
        } else {
            co_return co_await self->attempt(operation);
        }
    }

    // Drops the connection (LOGOUT and close, quietly). The session stays usable: the next operation connects.
    QCoro::Task<> close();

    bool isConnected() const { return m_connection && m_connection->isLoggedIn(); }

private:
    template <typename T>
    QCoro::Task<T> attempt(const Operation<T> &operation) {
        imap::Connection &connection = co_await connected();
        if constexpr (std::is_void_v<T>) {
            co_await operation(connection);
        } else {
            co_return co_await operation(connection);
        }
    }
    QCoro::Task<std::reference_wrapper<imap::Connection>> connected();

    // The queue: one holder of the turn, the others wait in order.
    struct Turn {
        ImapSession *session;
        bool await_ready() noexcept {
            if (!session->m_busy) {
                session->m_busy = true;
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> handle) { session->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    struct TurnRelease {
        ImapSession *session;
        ~TurnRelease() { session->passTurn(); }
    };
    void passTurn();

    std::shared_ptr<const ImapConnector> m_connector;
    domain::MailAccount m_account;
    QString m_password;
    imap::ConnectionPtr m_connection;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

}  // namespace qm::data::mail
