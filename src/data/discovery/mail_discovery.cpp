/*
 * Finds the IMAP and SMTP servers for a mail address by three routes: SRV records, a
 * Thunderbird-style clientConfig document, and a list of guessed host and port candidates.
 * byAutoconfig fetches the document over HTTPS through fetchDocument and reads it with
 * parseAutoconfig and readServer, while bySrvRecords asks DNS through srvTarget. When the settings
 * name a nameserver, addressOf resolves hosts through it, both for fetchDocument and for filtering
 * guesses. Every network wait is bounded by the same settings timeout. foreignHosts lets a caller
 * spot found servers that lie outside the address's own domain.
 */
#include "data/discovery/mail_discovery.h"

#include "data/discovery/strict_https.h"

#include <QDnsLookup>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

namespace qm::data::discovery {

namespace {

using domain::ConnectionSecurity;
using domain::ServerEndpoint;

// A clientConfig document is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxDocumentBytes = 256 * 1024;

// Deleter for a unique_ptr that hands the object to deleteLater, so the event loop frees the reply
// rather than the coroutine frame as it unwinds.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Strips every trailing dot and then lowercases: "Mail.Example.org.." becomes "mail.example.org",
// and an SRV target of "." becomes empty.
QString withoutTrailingDot(QString host) {
    while (host.endsWith(QLatin1Char('.'))) {
        host.chop(1);
    }
    return host.toLower();
}

QString localPartOf(const QString &email) {
    return email.left(email.lastIndexOf(QLatin1Char('@')));
}

// Everything after the last '@'; with no '@', mid(0) yields the whole string.
QString domainOf(const QString &email) {
    return email.mid(email.lastIndexOf(QLatin1Char('@')) + 1);
}

// A server endpoint together with its login name, after the placeholders have been substituted.
struct ServerEntry {
    ServerEndpoint endpoint;
    QString userName;
};

// One <incomingServer> or <outgoingServer>; nothing for plain text or an incomplete entry.
std::optional<ServerEntry> readServer(QXmlStreamReader &xml, const QString &email) {
    // readNextStartElement walks only the children of the server element and stops at its end tag.
    // Unknown children are skipped whole, so text nested inside them is never taken for a field.
    QString host;
    int port = 0;
    QString socketType;
    QString userName;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("hostname")) {
            host = xml.readElementText().trimmed();
        } else if (name == QLatin1String("port")) {
            port = xml.readElementText().trimmed().toInt();
        } else if (name == QLatin1String("socketType")) {
            socketType = xml.readElementText().trimmed();
        } else if (name == QLatin1String("username")) {
            userName = xml.readElementText().trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    // Only SSL and STARTTLS, in any letter case, are accepted. "plain", an empty value or any
    // other type leaves this unset, and the entry is rejected below.
    std::optional<ConnectionSecurity> security;
    if (socketType.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0) {
        security = ConnectionSecurity::ssl;
    } else if (socketType.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0) {
        security = ConnectionSecurity::starttls;
    }
    if (host.isEmpty() || port <= 0 || port > 65535 || !security) {
        return std::nullopt;
    }
    host.replace(QLatin1String("%EMAILDOMAIN%"), domainOf(email));
    userName.replace(QLatin1String("%EMAILADDRESS%"), email);
    userName.replace(QLatin1String("%EMAILLOCALPART%"), localPartOf(email));
    userName.replace(QLatin1String("%EMAILDOMAIN%"), domainOf(email));
    return ServerEntry{{withoutTrailingDot(host), port, *security}, userName};
}

// The first usable target of the first service name that has one; Qt orders each answer by priority and weight.
QCoro::Task<std::optional<ServerEndpoint>> srvTarget(QString domain, QHostAddress nameserver,
                                                     std::chrono::milliseconds limit, QString tlsService,
                                                     QString starttlsService) {
    // The implicit-TLS service is asked first and STARTTLS only after it. A timeout, a DNS error
    // or a lack of usable records moves on to the next service. A null nameserver leaves the
    // system resolver in charge.
    const std::pair<QString, ConnectionSecurity> services[] = {{tlsService, ConnectionSecurity::ssl},
                                                               {starttlsService, ConnectionSecurity::starttls}};
    for (const auto &[service, security] : services) {
        auto lookup = std::make_unique<QDnsLookup>(QDnsLookup::SRV, service + QLatin1String("._tcp.") + domain);
        if (!nameserver.isNull()) {
            lookup->setNameserver(nameserver);
        }
        lookup->lookup();
        // Gives an empty result when limit passes before finished is emitted. The lookup object is
        // freed at the end of each iteration.
        const auto finished = co_await qCoro(lookup.get(), &QDnsLookup::finished, limit);
        if (!finished || lookup->error() != QDnsLookup::NoError) {
            continue;
        }
        for (const auto &record : lookup->serviceRecords()) {
            const QString target = withoutTrailingDot(record.target());
            // "." says the service is deliberately not offered.
            if (!target.isEmpty() && record.port() > 0) {
                co_return ServerEndpoint{target, int(record.port()), security};
            }
        }
    }
    co_return std::nullopt;
}

}  // namespace

// A host counts as the domain's own when it equals the domain or ends with "." plus the domain.
// With domain "example.org", "imap.example.org" is not listed, but "mail.host.net" is listed
// unless it is in trusted. Hosts are compared lowercased and without trailing dots, and a host
// shared by both servers is listed once.
QStringList foreignHosts(const domain::MailProvider &servers, const QString &domain, const QSet<QString> &trusted) {
    const QString own = domain.toLower();
    QStringList foreign;
    for (const QString &name : {servers.incoming.host, servers.outgoing.host}) {
        QString host = name.toLower();
        while (host.endsWith(QLatin1Char('.'))) {
            host.chop(1);
        }
        const bool below = host == own || host.endsWith(QLatin1Char('.') + own);
        if (!below && !trusted.contains(host) && !foreign.contains(host)) {
            foreign.append(host);
        }
    }
    return foreign;
}

// The whole document is scanned, and only imap incoming and smtp outgoing entries are read. An
// entry that readServer rejects leaves its slot empty, so a later entry of the same type still
// gets a chance. A parse error anywhere, or a missing side, rejects the whole document.
std::optional<DiscoveredServers> parseAutoconfig(const QByteArray &xml, const QString &email) {
    QXmlStreamReader reader(xml);
    std::optional<ServerEntry> incoming;
    std::optional<ServerEntry> outgoing;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto name = reader.name();
        const QString type = reader.attributes().value(QLatin1String("type")).toString();
        if (name == QLatin1String("incomingServer") && type == QLatin1String("imap") && !incoming) {
            incoming = readServer(reader, email);
        } else if (name == QLatin1String("outgoingServer") && type == QLatin1String("smtp") && !outgoing) {
            outgoing = readServer(reader, email);
        }
    }
    if (reader.hasError() || !incoming || !outgoing) {
        return std::nullopt;
    }
    DiscoveredServers found;
    found.provider.id = QStringLiteral("autoconfig");
    found.provider.name = found.provider.id;
    found.provider.incoming = incoming->endpoint;
    found.provider.outgoing = outgoing->endpoint;
    // One login name serves both servers in this client; the incoming server's is the one that matters first.
    const QString userName = incoming->userName;
    // The login name is left unset when it is empty or equals the address itself.
    if (!userName.isEmpty() && userName != email) {
        found.userName = userName;
    }
    return found;
}

MailDiscovery::MailDiscovery(DiscoverySettings settings)
    : m_settings(std::move(settings)), m_network(std::make_shared<QNetworkAccessManager>()) {}

MailDiscovery::~MailDiscovery() = default;

// Both directions must be found. When the incoming lookup fails, the outgoing lookup is never
// started.
QCoro::Task<std::optional<DiscoveredServers>> MailDiscovery::bySrvRecords(QString domain) {
    auto incomingLookup =
        srvTarget(domain, m_settings.nameserver, m_settings.timeout, QStringLiteral("_imaps"), QStringLiteral("_imap"));
    const std::optional<ServerEndpoint> incoming = co_await std::move(incomingLookup);
    if (!incoming) {
        co_return std::nullopt;
    }
    auto outgoingLookup = srvTarget(domain, m_settings.nameserver, m_settings.timeout, QStringLiteral("_submissions"),
                                    QStringLiteral("_submission"));
    const std::optional<ServerEndpoint> outgoing = co_await std::move(outgoingLookup);
    if (!outgoing) {
        co_return std::nullopt;
    }
    DiscoveredServers found;
    found.provider.id = QStringLiteral("srv");
    found.provider.name = found.provider.id;
    found.provider.incoming = *incoming;
    found.provider.outgoing = *outgoing;
    co_return found;
}

// Tries autoconfig.<domain> first and then the domain's well-known path, each with the
// percent-encoded address in the query. A failed fetch or an unusable document falls through to
// the next place.
QCoro::Task<std::optional<DiscoveredServers>> MailDiscovery::byAutoconfig(QString email) {
    const QString domain = domainOf(email);
    const QString query = QStringLiteral("?emailaddress=") + QString::fromLatin1(QUrl::toPercentEncoding(email));
    const QList<std::pair<QString, QString>> places{
        {QStringLiteral("autoconfig.") + domain, QStringLiteral("/mail/config-v1.1.xml") + query},
        {domain, QStringLiteral("/.well-known/autoconfig/mail/config-v1.1.xml") + query},
    };
    for (const auto &[host, path] : places) {
        auto fetching = fetchDocument(host, path);
        const std::optional<QByteArray> document = co_await std::move(fetching);
        if (!document) {
            continue;
        }
        if (auto found = parseAutoconfig(*document, email)) {
            co_return found;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<MailDiscovery::Guesses> MailDiscovery::guesses(QString domain) {
    Guesses guesses;
    const QString imap = QStringLiteral("imap.") + domain;
    const QString smtp = QStringLiteral("smtp.") + domain;
    const QString mail = QStringLiteral("mail.") + domain;
    QStringList hosts{imap, smtp, mail};
    if (!m_settings.nameserver.isNull()) {
        QStringList known;
        for (const QString &host : hosts) {
            auto resolving = addressOf(host);
            if (co_await std::move(resolving)) {
                known.append(host);
            }
        }
        hosts = known;
    }
    for (const QString &host : {imap, mail}) {
        if (hosts.contains(host)) {
            guesses.incoming.append({host, 993, ConnectionSecurity::ssl});
            guesses.incoming.append({host, 143, ConnectionSecurity::starttls});
        }
    }
    for (const QString &host : {smtp, mail}) {
        if (hosts.contains(host)) {
            guesses.outgoing.append({host, 465, ConnectionSecurity::ssl});
            guesses.outgoing.append({host, 587, ConnectionSecurity::starttls});
        }
    }
    co_return guesses;
}

// Asks only for A records, through the configured nameserver, and returns the first address. A
// timeout, an error or an empty answer gives nothing.
QCoro::Task<std::optional<QHostAddress>> MailDiscovery::addressOf(QString host) {
    auto lookup = std::make_unique<QDnsLookup>(QDnsLookup::A, host);
    lookup->setNameserver(m_settings.nameserver);
    lookup->lookup();
    const auto finished = co_await qCoro(lookup.get(), &QDnsLookup::finished, m_settings.timeout);
    if (!finished || lookup->error() != QDnsLookup::NoError || lookup->hostAddressRecords().isEmpty()) {
        co_return std::nullopt;
    }
    co_return lookup->hostAddressRecords().first().value();
}

// When a nameserver is set, the URL carries the resolved address. The certificate is then checked
// against the name through setPeerVerifyName, and the Host header carries the name and the port.
// The path and query are appended as text in tolerant mode.
QCoro::Task<std::optional<QByteArray>> MailDiscovery::fetchDocument(QString host, QString pathAndQuery) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setPort(m_settings.httpsPort);
    QNetworkRequest request;
    if (m_settings.nameserver.isNull()) {
        url.setHost(host);
    } else {
        // With a resolver of our own the address comes from it; TLS still checks the certificate for the name.
        auto resolving = addressOf(host);
        const std::optional<QHostAddress> address = co_await std::move(resolving);
        if (!address) {
            co_return std::nullopt;
        }
        url.setHost(address->toString());
        request.setPeerVerifyName(host);
        request.setRawHeader("Host", (host + QLatin1Char(':') + QString::number(m_settings.httpsPort)).toUtf8());
    }
    request.setUrl(QUrl(url.toString(QUrl::RemoveQuery) + pathAndQuery, QUrl::TolerantMode));
    makeStrictHttps(request, m_settings.https);

    // A local copy of the shared manager, so that this frame holds its own reference while it
    // waits on the reply.
    const auto network = m_network;
    std::unique_ptr<QNetworkReply, DeleteLater> reply{network->get(request)};
    // The timer is parented to the reply, so it fires only while the reply lives. Aborting
    // finishes the reply with an error, which resumes the co_await below.
    QTimer::singleShot(m_settings.timeout, reply.get(), [r = reply.get()] { r->abort(); });
    // Aborts once more than kMaxDocumentBytes (256 KiB) have arrived.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [r = reply.get()](qint64 received) {
        if (received > kMaxDocumentBytes) {
            r->abort();
        }
    });
    co_await reply.get();
    // Any status other than 200, a redirect included, gives nothing.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        co_return std::nullopt;
    }
    co_return reply->readAll();
}

}  // namespace qm::data::discovery
