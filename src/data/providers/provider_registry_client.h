#pragma once

#include "domain/models/mail_provider.h"

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qm::data::providers {

// Client of the maker's provider registry: read-only GETs that answer in JSON. Every transport failure and
// every status it cannot use becomes RegistryUnavailableException; a body that is not JSON at all is a
// FormatError. Requests carry only "Accept: application/json" of our own (no cookies, no credentials).
class ProviderRegistryClient {
public:
    static constexpr std::chrono::milliseconds defaultLimit{10'000};

    // baseUrl: an https address ending in "/api/v1", without a trailing slash. `limit` bounds each whole
    // exchange, reading the body included.
    explicit ProviderRegistryClient(QString baseUrl, QSslConfiguration tls = defaultTlsConfiguration(),
                                    std::chrono::milliseconds limit = defaultLimit);
    ~ProviderRegistryClient();
    ProviderRegistryClient(const ProviderRegistryClient &) = delete;
    ProviderRegistryClient &operator=(const ProviderRegistryClient &) = delete;

    // The configured registry address with the system's trust store (plus the demo CA in demo builds).
    static QString configuredBaseUrl();
    static QSslConfiguration defaultTlsConfiguration();

    const QString &baseUrl() const { return m_baseUrl; }

    // GET /providers: the body of a 200 answer holding a JSON object, unchanged.
    QCoro::Task<QString> fetchProvidersJson();
    // GET /discover?email=<normalized address>: the provider, or none when the registry answers 404.
    QCoro::Task<std::optional<domain::MailProvider>> discover(QString email);
    // GET /app-version: releases keyed by platform ("windows", "linux").
    QCoro::Task<nlohmann::ordered_json> fetchAppVersions();

private:
    struct Response {
        int status = 0;
        QString body;
    };
    QCoro::Task<Response> get(QUrl url);
    static nlohmann::ordered_json decodeObject(const Response &response);

    QString m_baseUrl;
    QSslConfiguration m_tls;
    std::chrono::milliseconds m_limit;
    // Shared with running requests, so that a reply never loses its manager while a coroutine awaits it.
    std::shared_ptr<QNetworkAccessManager> m_network;
};

}  // namespace qm::data::providers
