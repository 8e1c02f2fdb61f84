#include "support/oauth_stack.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace qm::test {

HttpsRegistry &authorizationServer() {
    // A function-local static, made on first call and kept to program exit, so every caller sees
    // the same origin and CA.
    static HttpsRegistry server;
    return server;
}

domain::OAuthSettings authorizationSettings() {
    auto &server = authorizationServer();
    return {server.origin() + "/oauth/authorize", server.origin() + "/oauth/token", "quillmar-test", {"mail"}};
}

MailStack &oauthMailStack() {
    return MailStack::withOAuth(authorizationServer().introspectionUrl());
}

std::function<void(const QUrl &)> Browser::opener() {
    return [this](const QUrl &url) {
        m_opened = url;
        ++m_visits;
        // Issued before the authorization request, so the stray request is already on its way
        // before the redirect's request is made.
        if (m_before.isValid()) {
            m_network.get(QNetworkRequest(m_before));
        }
        QNetworkRequest request(url);
        request.setSslConfiguration(authorizationServer().sslConfiguration());
        // Manual redirects leave the Location header readable in the reply, so it can be followed
        // below with a plain request to the loopback listener.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = m_network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            const QUrl back = reply->header(QNetworkRequest::LocationHeader).toUrl();
            if (back.isValid()) {
                m_network.get(QNetworkRequest(back));
            }
        });
    };
}

}  // namespace qm::test
