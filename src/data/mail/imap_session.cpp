#include "data/mail/imap_session.h"

namespace qm::data::mail {

ImapSession::ImapSession(std::shared_ptr<const ImapConnector> connector, domain::MailAccount account, QString password)
    : ImapSession(std::move(connector), std::move(account), LoginSecret{std::move(password), nullptr}) {}

ImapSession::ImapSession(std::shared_ptr<const ImapConnector> connector, domain::MailAccount account,
                         LoginSecret secret)
    : m_connector(std::move(connector)), m_account(std::move(account)), m_secret(std::move(secret)) {}

ImapSession::~ImapSession() {
    if (m_connection) {
        m_connection->close();
    }
}

QCoro::Task<std::reference_wrapper<imap::Connection>> ImapSession::connected() {
    if (!m_connection || !m_connection->isLoggedIn()) {
        m_connection.reset();
        m_connection = co_await m_connector->connect(m_account.incoming, m_account.loginName(), m_secret);
    }
    co_return std::ref(*m_connection);
}

QCoro::Task<> ImapSession::close() {
    auto self = shared_from_this();
    if (auto connection = std::move(self->m_connection)) {
        co_await ImapConnector::closeQuietly(std::move(connection));
    }
}

bool ImapSession::isUnreadableAnswer(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const core::ImapCommandFailed &) {
        // A clear NO or BAD: the server said what it did.
        return false;
    } catch (const core::ProtocolError &) {
        return true;
    } catch (...) {
        return false;
    }
}

void ImapSession::passTurn() {
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The turn goes straight to the next waiter, on a later turn of the event loop (never from inside the
    // finishing operation's unwinding).
    auto next = m_waiting.front();
    m_waiting.pop_front();
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self, next] { next.resume(); }, Qt::QueuedConnection);
}

}  // namespace qm::data::mail
