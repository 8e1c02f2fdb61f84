#pragma once

#include "core/errors/errors.h"
#include "domain/models/mail_provider.h"

#include <QByteArray>
#include <QDateTime>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace qm::data::oauth {

// The authorization server refused a refresh token or an authorization code (invalid_grant and the like):
// the user has to sign in again in the browser.
class TokenRefused : public core::ProtocolError {
public:
    using ProtocolError::ProtocolError;
    const char *typeName() const noexcept override { return "TokenRefused"; }
};
// The user closed the sign-in, or it was not finished in time.
class AuthorizationCancelled : public core::Error {
public:
    using Error::Error;
    const char *typeName() const noexcept override { return "AuthorizationCancelled"; }
};
// The sign-in in the browser was not finished in time (a cancellation nobody asked for).
class AuthorizationTimedOut : public AuthorizationCancelled {
public:
    using AuthorizationCancelled::AuthorizationCancelled;
    const char *typeName() const noexcept override { return "AuthorizationTimedOut"; }
};

struct Tokens {
    QString accessToken;
    QString refreshToken;  // may be empty in a refresh answer: the old one stays valid then
    QDateTime expiresAt;   // UTC; invalid when the server gave no lifetime
};

// RFC 7636 proof key: a random verifier and its S256 challenge, both base64url without padding.
struct Pkce {
    QByteArray verifier;
    QByteArray challenge;
    static Pkce generate();
};

struct OAuthClientSettings {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();  // for the token endpoint
    std::chrono::milliseconds requestTimeout{20'000};
    // A token this close to its expiry is refreshed before use.
    std::chrono::seconds refreshMargin{120};
};

// OAuth 2.0 for native apps (RFC 8252): the authorization code flow with PKCE in the system browser and a
// redirect to a one-time listener on the loopback address, then the token endpoint over HTTPS.
class OAuthClient {
public:
    using OpenBrowser = std::function<void(const QUrl &)>;

    explicit OAuthClient(OAuthClientSettings settings = {});
    ~OAuthClient();

    // Listens on 127.0.0.1, hands the authorization URL to `openBrowser`, waits (at most `limit`) for the
    // browser's redirect, checks its state, and exchanges the code. AuthorizationCancelled after cancel(),
    // AuthorizationTimedOut when the time runs out; TokenRefused when the server says no.
    QCoro::Task<Tokens> authorize(domain::OAuthSettings provider, QString loginHint, OpenBrowser openBrowser,
                                  std::chrono::milliseconds limit);
    // Ends a running authorize() with AuthorizationCancelled.
    void cancel();

    // A new access token for the refresh token; TokenRefused when it is no longer accepted.
    QCoro::Task<Tokens> refresh(domain::OAuthSettings provider, QString refreshToken);
    // Whether `tokens` should be refreshed before use at `now`.
    bool needsRefresh(const Tokens &tokens, const QDateTime &now) const;

private:
    QCoro::Task<Tokens> requestTokens(QString tokenEndpoint, QByteArray form);

    OAuthClientSettings m_settings;
    std::shared_ptr<QNetworkAccessManager> m_network;
    bool m_cancelled = false;
};

}  // namespace qm::data::oauth
