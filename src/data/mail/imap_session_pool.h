#pragma once

#include "core/async/shared_result.h"
#include "data/mail/imap_session.h"
#include "data/oauth/token_keeper.h"
#include "data/storage/credential_store.h"

#include <QHash>

#include <memory>

namespace qm::data::mail {

// One session per account e-mail, shared by every mailbox operation and the send service.
class ImapSessionPool : public std::enable_shared_from_this<ImapSessionPool> {
public:
    // With `tokens`, accounts without a password log in with their OAuth tokens.
    ImapSessionPool(std::shared_ptr<const ImapConnector> connector,
                    std::shared_ptr<const storage::CredentialStore> credentials,
                    std::shared_ptr<oauth::TokenKeeper> tokens = nullptr);

    // The account's session, created with the stored password on first use. MissingPasswordException when
    // none is stored. Requests that arrive while the password is being read get the same session.
    QCoro::Task<std::shared_ptr<ImapSession>> sessionFor(domain::MailAccount account);
    // Runs an operation or a change (ImapSession::Operation / Change) on the account's session (the usual way
    // in).
    template <typename T, typename Work>
    QCoro::Task<T> run(domain::MailAccount account, Work work) {
        auto session = co_await sessionFor(std::move(account));
        if constexpr (std::is_void_v<T>) {
            co_await session->template run<T>(std::move(work));
        } else {
            co_return co_await session->template run<T>(std::move(work));
        }
    }

    // Forgets the account's session and closes it.
    QCoro::Task<> close(QString email);
    // Empties the pool at once, then closes every session concurrently.
    QCoro::Task<> closeAll();

    bool has(const QString &email) const { return m_sessions.contains(email); }

private:
    std::shared_ptr<const ImapConnector> m_connector;
    std::shared_ptr<const storage::CredentialStore> m_credentials;
    std::shared_ptr<oauth::TokenKeeper> m_tokens;
    QHash<QString, std::shared_ptr<ImapSession>> m_sessions;
    QHash<QString, std::shared_ptr<core::SharedResult<std::shared_ptr<ImapSession>>>> m_creating;
};

}  // namespace qm::data::mail
