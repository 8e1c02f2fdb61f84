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
    ImapSession(std::shared_ptr<const ImapConnector> connector, domain::MailAccount account, LoginSecret secret);
    ~ImapSession();

    const domain::MailAccount &account() const { return m_account; }

    // A change to the server that must not simply run twice (an APPEND stored twice is a duplicate). `resolve`
    // runs on a fresh connection in place of `apply` when apply failed on the network or its answer could not
    // be read, since the server may have made the change anyway: it looks what apply did and finishes the
    // rest. A change that may be repeated (flags, MOVE, delete) passes itself as its own resolve.
    template <typename T>
    struct Change {
        Operation<T> apply;
        Operation<T> resolve;
    };

    // Queues the operation after every earlier one; its result or failure reaches this caller only, and a
    // failure never stops the queue. An operation must not run() on its own session (it would wait on itself).
    // A read is run once more on a fresh connection after a network failure.
    template <typename T>
    QCoro::Task<T> run(Operation<T> operation) {
        auto second = operation;
        return runTwice<T>(std::move(operation), std::move(second), false);
    }
    template <typename T>
    QCoro::Task<T> run(Change<T> change) {
        return runTwice<T>(std::move(change.apply), std::move(change.resolve), true);
    }

    // Drops the connection (LOGOUT and close, quietly). The session stays usable: the next operation connects.
    QCoro::Task<> close();

    bool isConnected() const { return m_connection && m_connection->isLoggedIn(); }

private:
    template <typename T>
    QCoro::Task<T> runTwice(Operation<T> first, Operation<T> second, bool unreadableToo) {
        auto self = shared_from_this();
        co_await Turn{self.get()};
        TurnRelease release{self.get()};
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await self->attempt(first);
                co_return;
            } else {
                co_return co_await self->attempt(first);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Anything but a network failure (a NO, a missing folder, bad data) reaches the caller at once; for a
        // change, an answer that could not be read may hide a change that was made, so it is checked too.
        if (!core::isTransient(failure) && !(unreadableToo && isUnreadableAnswer(failure))) {
            std::rethrow_exception(failure);
        }
        // Once more on a new connection, and that outcome is final.
        co_await self->close();
        if constexpr (std::is_void_v<T>) {
            co_await self->attempt(second);
        } else {
            co_return co_await self->attempt(second);
        }
    }
    static bool isUnreadableAnswer(const std::exception_ptr &failure);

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
    LoginSecret m_secret;
    imap::ConnectionPtr m_connection;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

}  // namespace qm::data::mail
