/*
 * Hands out one shared ImapSession per account email, creating it on first request from either the
 * token keeper or the stored password. Requests for an email whose session is still being created
 * await the same SharedResult instead of creating a second session. close() and closeAll() drop
 * entries from both maps before closing sessions, so a creation that finishes after them returns
 * its session without storing it.
 */
#include "data/mail/imap_session_pool.h"

#include <vector>

namespace qm::data::mail {

ImapSessionPool::ImapSessionPool(std::shared_ptr<const ImapConnector> connector,
                                 std::shared_ptr<const storage::CredentialStore> credentials,
                                 std::shared_ptr<oauth::TokenKeeper> tokens)
    : m_connector(std::move(connector)), m_credentials(std::move(credentials)), m_tokens(std::move(tokens)) {}

QCoro::Task<std::shared_ptr<ImapSession>> ImapSessionPool::sessionFor(domain::MailAccount account) {
    auto self = shared_from_this();  // the pool outlives this wait even if its cell is disposed
    // Plain lookups by value: g++ 12 mis-compiles a co_return through an iterator declared in an if-init.
    if (auto existing = m_sessions.value(account.email)) {
        co_return existing;
    }
    if (auto creating = m_creating.value(account.email)) {
        co_return co_await creating->wait();
    }
    const QString email = account.email;
    // The pending result is registered before the first co_await, so a request arriving during the
    // credential read finds it in m_creating.
    auto pending = std::make_shared<core::SharedResult<std::shared_ptr<ImapSession>>>();
    m_creating.insert(email, pending);
    std::exception_ptr failure;
    std::shared_ptr<ImapSession> session;
    try {
        if (m_tokens) {
            auto reading = m_tokens->secretFor(email);
            LoginSecret secret = co_await std::move(reading);
            session = std::make_shared<ImapSession>(m_connector, account, std::move(secret));
        } else {
            const auto password = co_await m_credentials->readPassword(email);
            if (!password) {
                throw core::MissingPasswordException(QStringLiteral("No stored password"));
            }
            session = std::make_shared<ImapSession>(m_connector, account, *password);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The pool may have been emptied meanwhile (sign-out, disposal): then this session is not entered.
    if (m_creating.value(email) == pending) {
        m_creating.remove(email);
        if (session) {
            m_sessions.insert(email, session);
        }
    }
    // Waiters receive the same failure or session as this caller, whether or not the session was
    // stored.
    if (failure) {
        pending->setError(failure);
        std::rethrow_exception(failure);
    }
    pending->set(session);
    co_return session;
}

QCoro::Task<> ImapSessionPool::close(QString email) {
    auto self = shared_from_this();
    // Removing the pending entry lets a creation in progress finish without entering its session.
    m_creating.remove(email);
    if (auto session = m_sessions.take(email)) {
        co_await session->close();
    }
}

QCoro::Task<> ImapSessionPool::closeAll() {
    auto self = shared_from_this();
    auto sessions = m_sessions.values();
    m_sessions.clear();
    m_creating.clear();
    std::vector<QCoro::Task<>> closing;
    for (const auto &session : sessions) {
        closing.push_back(session->close());  // tasks start at once: the sessions close concurrently
    }
    for (auto &task : closing) {
        co_await std::move(task);
    }
}

}  // namespace qm::data::mail
