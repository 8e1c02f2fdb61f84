/*
 * Runs the OAuth authorization-code sign-in with PKCE through a loopback listener, and trades
 * codes or refresh tokens for tokens at the provider's token endpoint. authorize opens the browser
 * with a random state and code challenge, waits on a local port for the redirect, then hands the
 * code and verifier to requestTokens, which refresh also uses. cancel sets a flag that authorize
 * clears on entry and polls only during its browser wait.
 */
#include "data/oauth/oauth_client.h"

#include "data/discovery/strict_https.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotcpserver.h>

#include <algorithm>
#include <optional>

namespace qm::data::oauth {

namespace {

// Cap on one browser request's head; a head not ended by then is parsed as it stands.
constexpr qsizetype kMaxRequestHead = 8 * 1024;
// Longest single wait for a connection, so a cancel is noticed within about a quarter second.
constexpr std::chrono::milliseconds kCancelCheck{250};

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

QByteArray base64Url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    auto *random = QRandomGenerator::system();
    for (char &byte : bytes) {
        byte = char(random->bounded(256));
    }
    return bytes;
}

// application/x-www-form-urlencoded, every value percent-encoded ("+" would read as a space).
QByteArray formOf(const QList<std::pair<const char *, QString>> &fields) {
    QByteArray form;
    for (const auto &[name, value] : fields) {
        if (!form.isEmpty()) {
            form += '&';
        }
        // Names are written as given; toPercentEncoding turns "a b+c" into "a%20b%2Bc".
        form += QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return form;
}

// Content-Length is the body's byte count, e.g. 37 for the success text.
void answerBrowser(QTcpSocket *socket, bool done) {
    const QByteArray body =
        done ? QByteArrayLiteral("Signed in. You can close this window.") : QByteArrayLiteral("Not a sign-in answer.");
    socket->write((done ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n") +
                  QByteArrayLiteral("Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n") +
                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
}

// The query of a browser's "GET /?code=...&state=... HTTP/1.1"; nothing for anything else.
std::optional<QUrlQuery> redirectQuery(const QByteArray &head) {
    // Only the request line counts; it must split into exactly method, target and version with
    // method GET. Without "\r\n" the whole head is used, and an empty head gives one word and is
    // rejected.
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words[0] != "GET") {
        return std::nullopt;
    }
    const QUrl target(QString::fromLatin1(words[1]));
    return QUrlQuery(target.query(QUrl::FullyEncoded));
}

}  // namespace

Pkce Pkce::generate() {
    Pkce pkce;
    // 32 random bytes give a 43-character verifier; the challenge is the base64url SHA-256 of
    // those characters.
    pkce.verifier = base64Url(randomBytes(32));
    pkce.challenge = base64Url(QCryptographicHash::hash(pkce.verifier, QCryptographicHash::Sha256));
    return pkce;
}

OAuthClient::OAuthClient(OAuthClientSettings settings)
    : m_settings(std::move(settings)), m_network(std::make_shared<QNetworkAccessManager>()) {}

OAuthClient::~OAuthClient() = default;

void OAuthClient::cancel() {
    m_cancelled = true;
}

bool OAuthClient::needsRefresh(const Tokens &tokens, const QDateTime &now) const {
    if (tokens.accessToken.isEmpty()) {
        return true;
    }
    // An empty token always needs a refresh, one with no known expiry never does; with a 300 s
    // margin a token expiring in 300 s needs one, in 301 s not.
    return tokens.expiresAt.isValid() && now.secsTo(tokens.expiresAt) <= m_settings.refreshMargin.count();
}

QCoro::Task<Tokens> OAuthClient::authorize(domain::OAuthSettings provider, QString loginHint, OpenBrowser openBrowser,
                                           std::chrono::milliseconds limit) {
    // Reset per sign-in, so a cancel left from an earlier attempt does not end this one.
    m_cancelled = false;
    auto server = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose a free port, read back into the redirect URI.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        throw core::IoError(QStringLiteral("No loopback listener for the sign-in"));
    }
    const QString redirect = QStringLiteral("http://127.0.0.1:%1/").arg(server->serverPort());
    const Pkce pkce = Pkce::generate();
    const QString state = QString::fromLatin1(base64Url(randomBytes(16)));

    QUrl url(provider.authorizationEndpoint);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), provider.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    query.addQueryItem(QStringLiteral("scope"), provider.scopes.join(QLatin1Char(' ')));
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(pkce.challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    if (!loginHint.isEmpty()) {
        query.addQueryItem(QStringLiteral("login_hint"), loginHint);
    }
    url.setQuery(query);
    openBrowser(url);

    // Requests that are not the answer (a second tab, a forged state) are turned away; the wait goes on.
    QDeadlineTimer deadline(limit);
    std::optional<QUrlQuery> answer;
    while (!answer) {
        if (m_cancelled) {
            throw AuthorizationCancelled(QStringLiteral("Sign-in in the browser cancelled"));
        }
        if (deadline.hasExpired()) {
            throw AuthorizationTimedOut(QStringLiteral("Sign-in in the browser not finished in time"));
        }
        // At most kCancelCheck and never past the deadline; e.g. 100 ms left gives a 100 ms wait.
        const auto slice = std::min(
            kCancelCheck, std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        QTcpSocket *accepted = co_await qCoro(server.get()).waitForNewConnection(slice);
        if (accepted == nullptr) {
            continue;
        }
        std::unique_ptr<QTcpSocket, DeleteLater> socket(accepted);
        QByteArray head;
        // Reads until the blank line ending the headers, the size cap, or 2 s with no data;
        // whatever arrived is then judged.
        while (!head.contains("\r\n\r\n") && head.size() < kMaxRequestHead) {
            if (!co_await qCoro(socket.get()).waitForReadyRead(2000)) {
                break;
            }
            head += socket->readAll();
        }
        const std::optional<QUrlQuery> received = redirectQuery(head);
        // A request with the matching state ends the wait even when it carries an error instead of
        // a code; that is judged after the loop.
        const bool ours = received && received->queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state;
        answerBrowser(socket.get(), ours);
        if (ours) {
            answer = received;
        }
    }
    server->close();
    const QString code = answer->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // A provider error or a missing code ends the sign-in as a refusal.
    if (answer->hasQueryItem(QStringLiteral("error")) || code.isEmpty()) {
        throw TokenRefused(QStringLiteral("Authorization refused"));
    }
    // The verifier is sent only now, matching the challenge the provider saw in the browser
    // request.
    const QByteArray form = formOf({{"grant_type", QStringLiteral("authorization_code")},
                                    {"code", code},
                                    {"redirect_uri", redirect},
                                    {"client_id", provider.clientId},
                                    {"code_verifier", QString::fromLatin1(pkce.verifier)}});
    auto exchanging = requestTokens(provider.tokenEndpoint, form);
    co_return co_await std::move(exchanging);
}

QCoro::Task<Tokens> OAuthClient::refresh(domain::OAuthSettings provider, QString refreshToken) {
    const QByteArray form = formOf({{"grant_type", QStringLiteral("refresh_token")},
                                    {"refresh_token", refreshToken},
                                    {"client_id", provider.clientId}});
    auto requesting = requestTokens(provider.tokenEndpoint, form);
    Tokens tokens = co_await std::move(requesting);
    // When the answer has no new refresh token, the one just used is kept so the next refresh
    // still has one.
    if (tokens.refreshToken.isEmpty()) {
        tokens.refreshToken = refreshToken;
    }
    co_return tokens;
}

QCoro::Task<Tokens> OAuthClient::requestTokens(QString tokenEndpoint, QByteArray form) {
    const QUrl url(tokenEndpoint);
    if (url.scheme() != QLatin1String("https")) {
        throw core::FormatError(QStringLiteral("Token endpoint is not HTTPS"));
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    data::discovery::makeStrictHttps(request, m_settings.tls);

    // The local copy of the shared manager keeps it alive through the await.
    const auto network = m_network;
    std::unique_ptr<QNetworkReply, DeleteLater> reply{network->post(request, form)};
    // Shared with the timer so an abort it caused can be told apart from other failures after the
    // await.
    auto timedOut = std::make_shared<bool>(false);
    // Parented to the reply, so the timer fires only while the reply still exists.
    QTimer::singleShot(m_settings.requestTimeout, reply.get(), [r = reply.get(), timedOut] {
        *timedOut = true;
        r->abort();
    });
    co_await reply.get();
    if (*timedOut) {
        throw core::TimeoutError(QStringLiteral("Token request timed out"));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 (no HTTP answer) and any 5xx mean unavailable; other statuses are judged below.
    if (status == 0 || status >= 500) {
        throw core::IoError(QStringLiteral("Token endpoint unavailable"));
    }
    // A body that is not a JSON object gives an empty object, which then fails the access-token
    // check.
    const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
    if (status != 200 || json.contains(QLatin1String("error"))) {
        // invalid_grant, invalid_client, ...: nothing to retry, the user signs in again.
        throw TokenRefused(QStringLiteral("Token request refused"));
    }
    Tokens tokens;
    tokens.accessToken = json.value(QLatin1String("access_token")).toString();
    tokens.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    // A missing or non-numeric expires_in gives 0 and leaves expiresAt invalid, so needsRefresh
    // treats the token as never expiring.
    const int lifetime = json.value(QLatin1String("expires_in")).toInt(0);
    if (lifetime > 0) {
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(lifetime);
    }
    if (tokens.accessToken.isEmpty()) {
        throw core::ProtocolError(QStringLiteral("Token answer without an access token"));
    }
    co_return tokens;
}

}  // namespace qm::data::oauth
