#pragma once

// OAuth 2.0 on loopback: one authorization server per test program (the OAuth role of HttpsRegistry, with its
// own CA), the mail stack whose IMAP and SMTP servers take that server's bearer tokens, and a stand-in for the
// system browser.
//
//   test::Browser browser;
//   auto tokens = test::await(client.authorize(test::authorizationSettings(), email, browser.opener(), limit));

#include "domain/models/mail_provider.h"
#include "support/https_registry.h"
#include "support/mail_stack.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <functional>

namespace qm::test {

HttpsRegistry &authorizationServer();
// The server's endpoints as a provider's "oauth" object.
domain::OAuthSettings authorizationSettings();
// Started on first use, checking tokens with authorizationServer().
MailStack &oauthMailStack();

// Follows the authorization URL to the server and then its redirect to the loopback listener, as a browser
// would. `before` is visited first (a stray or forged request to the listener).
class Browser {
public:
    explicit Browser(QUrl before = {}) : m_before(std::move(before)) {}

    std::function<void(const QUrl &)> opener();
    const QUrl &opened() const { return m_opened; }
    int visits() const { return m_visits; }

private:
    QUrl m_before;
    QUrl m_opened;
    int m_visits = 0;
    QNetworkAccessManager m_network;
};

}  // namespace qm::test
