#pragma once

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

namespace qm::data::discovery {

// For documents and tokens that must come from exactly where they were asked: the peer is verified against the
// given trust, no redirect is followed (it could leave HTTPS or the host), and no cookie is sent or kept.
inline void makeStrictHttps(QNetworkRequest &request, QSslConfiguration tls) {
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
}

}  // namespace qm::data::discovery
