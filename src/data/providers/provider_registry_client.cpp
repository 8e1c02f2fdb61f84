/*
 * Sends GET requests to the registry, each bounded by a time limit, and turns every outcome into a
 * status with a decoded body or a RegistryUnavailableException. get() handles timeouts, transport
 * failures and 5xx answers. decodeObject() then accepts only a 200 answer whose body is a JSON
 * object. The public fetches build their URLs from the base address and go through both steps,
 * except that discover() treats 404 as "no provider" first.
 */
#include "data/providers/provider_registry_client.h"

#include "core/errors/errors.h"
#include "data/mime/charset.h"
#include "data/providers/build_settings.h"
#include "data/providers/registry_unavailable_exception.h"
#include "domain/email_address.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

namespace qm::data::providers {

using nlohmann::ordered_json;

namespace {

// Destroys the reply through the event loop with deleteLater rather than at once, so it is not
// deleted while Qt may still be delivering its signals.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Short, content-free names of transport failures: they end up in log fields.
QString transportReason(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("connection refused");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("connection closed");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("host not found");
        case QNetworkReply::TimeoutError:
            return QStringLiteral("time-out");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("TLS handshake");
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            return QStringLiteral("redirect");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::UnknownNetworkError:
            return QStringLiteral("socket error");
        default:
            break;
    }
    // Proxy errors form one contiguous range of the enum, so a single range test covers them.
    // Anything else, such as content or protocol errors, is reported as a client error.
    if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError) {
        return QStringLiteral("proxy");
    }
    return QStringLiteral("client error");
}

// Failures below the HTTP layer (network and proxy), as opposed to an error status the server sent.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    // Network errors are numbered below 100 and proxy errors from 101 to 199, and
    // ContentAccessDenied starts the content range. So this test keeps the network and proxy
    // groups and excludes HTTP-level errors.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QString bodyText(const QByteArray &bytes, const QByteArray &contentType) {
    // JSON defaults to UTF-8; a declared charset wins when we know it.
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray p = parameter.trimmed();
        // The match ignores case. "charset=" is 8 bytes long, so mid(8) is the name, and quotes
        // around it are removed next: charset="ISO-8859-1" yields ISO-8859-1.
        if (p.toLower().startsWith("charset=")) {
            QByteArray name = p.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
                name = name.mid(1, name.size() - 2);
            }
            // An unknown charset does not stop the scan; when no known charset is found, the body
            // is read as UTF-8.
            if (const auto charset = mime::Charset::lookup(name)) {
                return charset->decodeLenient(bytes);
            }
        }
    }
    return mime::decodeUtf8Lenient(bytes);
}

ordered_json parseJson(const QString &text) {
    try {
        return ordered_json::parse(text.toStdString());
    } catch (const nlohmann::json::exception &) {
        throw core::FormatError(QStringLiteral("Invalid JSON"));
    }
}

}  // namespace

ProviderRegistryClient::ProviderRegistryClient(QString baseUrl, QSslConfiguration tls, std::chrono::milliseconds limit)
    : m_baseUrl(std::move(baseUrl)),
      m_tls(std::move(tls)),
      m_limit(limit),
      m_network(std::make_shared<QNetworkAccessManager>()) {}

ProviderRegistryClient::~ProviderRegistryClient() = default;

QString ProviderRegistryClient::configuredBaseUrl() {
    return BuildSettings::registryBaseUrl();
}

QSslConfiguration ProviderRegistryClient::defaultTlsConfiguration() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Demo builds add the local stack's CA to the system's; release builds leave this empty.
    if (const QString caFile = BuildSettings::extraCaFile(); !caFile.isEmpty()) {
        config.addCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
    }
    return config;
}

QCoro::Task<ProviderRegistryClient::Response> ProviderRegistryClient::get(QUrl url) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setSslConfiguration(m_tls);
    // Cookies and stored authentication are set to manual handling, so the manager neither
    // attaches nor saves them.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);

    // The coroutine keeps the manager: the client may go away while we wait.
    const auto network = m_network;
    // Owning the reply with DeleteLater frees it on every exit path, including the throws below.
    std::unique_ptr<QNetworkReply, DeleteLater> reply{network->get(request)};
    auto timedOut = std::make_shared<bool>(false);
    // The reply is the timer's context object, so the callback does not run once the reply is
    // gone. The abort ends the wait below, and the shared flag tells this abort apart from any
    // other failure.
    QTimer::singleShot(m_limit, reply.get(), [r = reply.get(), timedOut] {
        *timedOut = true;
        r->abort();
    });
    co_await reply.get();

    if (*timedOut) {
        throw RegistryUnavailableException(QStringLiteral("time-out"));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status means no HTTP answer arrived at all.
    if (!status.isValid() || isTransportFailure(reply->error())) {
        throw RegistryUnavailableException(transportReason(reply->error()));
    }
    const int code = status.toInt();
    // Statuses from 500 up mean the registry is unavailable. Answers below 500, such as 404, are
    // returned to the caller as a Response.
    if (code >= 500) {
        throw RegistryUnavailableException(QStringLiteral("HTTP %1").arg(code));
    }
    co_return Response{code, bodyText(reply->readAll(), reply->rawHeader("Content-Type"))};
}

ordered_json ProviderRegistryClient::decodeObject(const Response &response) {
    // Any status other than 200 fails here; for example, a 404 from fetchAppVersions becomes "HTTP
    // 404". Valid JSON that is not an object is also reported as unavailable, not as a format
    // error.
    if (response.status != 200) {
        throw RegistryUnavailableException(QStringLiteral("HTTP %1").arg(response.status));
    }
    ordered_json json = parseJson(response.body);
    if (!json.is_object()) {
        throw RegistryUnavailableException(QStringLiteral("Unexpected JSON"));
    }
    return json;
}

QCoro::Task<QString> ProviderRegistryClient::fetchProvidersJson() {
    const Response response = co_await get(QUrl(m_baseUrl + QStringLiteral("/providers")));
    // The parsed object is discarded: the call only checks the status and the shape, and the body
    // is returned exactly as sent.
    decodeObject(response);
    co_return response.body;
}

QCoro::Task<std::optional<domain::MailProvider>> ProviderRegistryClient::discover(QString email) {
    // Percent-encoded by hand: QUrlQuery would leave "+" as it is, which servers read as a space.
    const QByteArray address = QUrl::toPercentEncoding(domain::EmailAddress::normalize(email));
    const QUrl url(m_baseUrl + QStringLiteral("/discover?email=") + QString::fromLatin1(address), QUrl::StrictMode);
    const Response response = co_await get(url);
    // 404 is checked before decodeObject, which would otherwise turn it into a
    // RegistryUnavailableException.
    if (response.status == 404) {
        co_return std::nullopt;
    }
    co_return domain::MailProvider::fromJson(decodeObject(response));
}

QCoro::Task<ordered_json> ProviderRegistryClient::fetchAppVersions() {
    co_return decodeObject(co_await get(QUrl(m_baseUrl + QStringLiteral("/app-version"))));
}

}  // namespace qm::data::providers
