#pragma once

#include "core/async/shared_result.h"
#include "data/mail/login_secret.h"
#include "data/oauth/bearer.h"
#include "data/oauth/oauth_client.h"
#include "data/storage/credential_store.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qm::data::oauth {

class TokenKeeper;

// The tokens of one account: the grant's refresh token, and the access token in memory only. Callers that ask
// while a refresh runs share it, so a session and a watcher that both meet an expired token refresh once.
class AccountTokens : public AccessTokenSource, public std::enable_shared_from_this<AccountTokens> {
public:
    AccountTokens(std::weak_ptr<TokenKeeper> keeper, QString email, storage::OAuthGrant grant, Tokens tokens);

    QCoro::Task<QString> current() override;
    QCoro::Task<QString> renew() override;

private:
    QCoro::Task<QString> refreshed();
    QCoro::Task<QString> runRefresh(std::shared_ptr<core::SharedResult<QString>> pending);

    std::weak_ptr<TokenKeeper> m_keeper;
    QString m_email;
    storage::OAuthGrant m_grant;
    Tokens m_tokens;
    std::shared_ptr<core::SharedResult<QString>> m_refreshing;
};

// The token sources of every account that signs in with OAuth, made from the grants in the credential store.
// When a grant is refused the account is remembered as needing to sign in again, and the callback is told once
// (until the account signs in again).
class TokenKeeper : public std::enable_shared_from_this<TokenKeeper> {
public:
    using SignInNeeded = std::function<void(const QString &email)>;

    TokenKeeper(std::shared_ptr<OAuthClient> client, std::shared_ptr<const storage::CredentialStore> credentials);

    // The account's source, from its stored grant on first use; null when it has none. StorageError and
    // FormatError as the credential store gives them.
    QCoro::Task<std::shared_ptr<AccessTokenSource>> sourceFor(QString email);
    // What the account logs in with: its stored password, else its token source. MissingPasswordException when
    // it has neither.
    QCoro::Task<mail::LoginSecret> secretFor(QString email);
    // After a sign-in: the tokens just received (the grant is already stored), so no refresh is needed yet.
    void adopt(const QString &email, const storage::OAuthGrant &grant, const Tokens &tokens);
    // Forgets the account's tokens (sign-out).
    void forget(const QString &email);

    bool needsSignIn(const QString &email) const { return m_needSignIn.contains(email); }
    void setSignInNeeded(SignInNeeded callback) { m_onSignInNeeded = std::move(callback); }

    OAuthClient &client() { return *m_client; }
    const storage::CredentialStore &credentials() const { return *m_credentials; }

private:
    friend class AccountTokens;
    void refused(const QString &email);

    std::shared_ptr<OAuthClient> m_client;
    std::shared_ptr<const storage::CredentialStore> m_credentials;
    QHash<QString, std::shared_ptr<AccountTokens>> m_sources;
    QSet<QString> m_needSignIn;
    SignInNeeded m_onSignInNeeded;
};

}  // namespace qm::data::oauth
