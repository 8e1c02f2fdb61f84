#pragma once

// A scripted HTTPS server on loopback standing in for the provider registry and the installer host
// (tests/support/https_registry.py). Routes are set per path: status, body, extra headers, a delay before the
// answer, or a transfer that stalls after some bytes. Every request is logged with its path, query and headers.
//
//   qm::test::HttpsRegistry registry;                                // mints its own CA
//   registry.route("/api/v1/providers", {.status = 503});
//   client = ProviderRegistryClient(registry.baseUrl(), registry.sslConfiguration());
//
// The server listens on 127.0.0.2 (or another loopback address) on a free port, stops with this object, and also stops
// by itself when the test program ends (its standard input closes).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace qm::test {

struct HttpsRoute {
    int status = 200;
    QByteArray body{};
    QMap<QString, QString> headers{};  // Content-Type defaults to application/json
    double delaySeconds = 0;           // before the status line
    std::optional<int> stallAfter{};   // send this many body bytes, then nothing for stallSeconds
    double stallSeconds = 60;
};

struct HttpsRequest {
    QString method;
    QString path;
    QString query;                   // as sent, still percent-encoded
    QMap<QString, QString> headers;  // names in lower case
};

// Where an HttpsRegistry listens, and the extra DNS names of a minted certificate.
struct HttpsListen {
    QString host = QStringLiteral("127.0.0.2");
    quint16 port = 0;  // a free one
    QStringList names{};
};

class HttpsRegistry {
public:
    struct TlsFiles {
        QString certificate;
        QString key;
        QString ca;
    };
    // The mail-stack fixture's server certificate and CA (starts the stack if needed), so that one trust
    // configuration serves the registry and the mail servers.
    static TlsFiles mailStackTls();

    // Without files the server mints a throw-away CA and certificate. Throws when the server cannot start.
    explicit HttpsRegistry(std::optional<TlsFiles> tls = std::nullopt, HttpsListen listen = {});
    ~HttpsRegistry();
    HttpsRegistry(const HttpsRegistry &) = delete;
    HttpsRegistry &operator=(const HttpsRegistry &) = delete;

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // https://127.0.0.2:<port>
    QString origin() const;
    // origin() + "/api/v1", the registry's base address.
    QString baseUrl() const;
    QUrl url(const QString &path) const { return QUrl(origin() + path); }

    QString caFile() const { return m_caFile; }
    // Trusts the server's CA and nothing else.
    QSslConfiguration sslConfiguration() const;

    // Path without query; a path without a route answers 404.
    void route(const QString &path, const HttpsRoute &route);
    // Forgets every route and the request log.
    void clear();
    // The OAuth 2.0 authorization server at /oauth/authorize (consents at once for the login hint's address, or
    // refuses with `deny`) and /oauth/token (codes with PKCE, refresh tokens until revoked; access tokens live
    // `expiresIn` seconds or until `revokeAccess`).
    void oauth(bool deny = false, int expiresIn = 3600, bool revoke = false, bool revokeAccess = false);
    // Where mail servers check access tokens (plain HTTP on loopback; see https_registry.py).
    QString introspectionUrl() const { return m_introspectionUrl; }
    // Every request so far, oldest first.
    QList<HttpsRequest> requests() const;
    QList<HttpsRequest> requestsTo(const QString &path) const;

private:
    QByteArray command(const QByteArray &json) const;

    QTemporaryDir m_dir;
    mutable QProcess m_process;
    QString m_host;
    quint16 m_port = 0;
    QString m_caFile;
    QString m_introspectionUrl;
};

}  // namespace qm::test
