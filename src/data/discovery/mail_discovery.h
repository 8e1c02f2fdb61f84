#pragma once

#include "domain/models/mail_provider.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qm::data::discovery {

// Where the standard discovery asks. The defaults are the system's resolver, port 443 and the system's trust;
// a set nameserver is used for every lookup of the discovery (SRV, MX, and the autoconfig host's address).
struct DiscoverySettings {
    QHostAddress nameserver;  // null: the system's resolver
    quint16 httpsPort = 443;
    QSslConfiguration https = QSslConfiguration::defaultConfiguration();
    std::chrono::milliseconds timeout{8'000};  // each lookup and each document request
};

// Servers found for an address by one of the standard ways, with the login name they ask for.
struct DiscoveredServers {
    domain::MailProvider provider;  // id names the source: "srv", "autoconfig" or "probe"
    QString userName;               // empty: the address
};

// The clientConfig document's IMAP and SMTP entries for an address; nothing when either is missing or only
// offered in plain text. Placeholders %EMAILADDRESS%, %EMAILLOCALPART% and %EMAILDOMAIN% are filled in.
std::optional<DiscoveredServers> parseAutoconfig(const QByteArray &xml, const QString &email);

// The hosts of `servers` that are neither the domain nor below it nor in `trusted` (lower-case names), in lower
// case without a trailing dot, each once: servers that another party runs, named by the domain's records.
QStringList foreignHosts(const domain::MailProvider &servers, const QString &domain, const QSet<QString> &trusted);

// Standard discovery for domains that no provider entry covers. Every host it yields is named by the domain's
// own DNS records or documents, or lies below the domain.
class MailDiscovery {
public:
    explicit MailDiscovery(DiscoverySettings settings = {});
    ~MailDiscovery();

    const DiscoverySettings &settings() const { return m_settings; }

    // RFC 6186: _imaps/_imap and _submissions/_submission SRV records (implicit TLS preferred).
    QCoro::Task<std::optional<DiscoveredServers>> bySrvRecords(QString domain);
    // The domain's published clientConfig document, over HTTPS only: autoconfig.<domain> first, then
    // <domain>/.well-known/autoconfig.
    QCoro::Task<std::optional<DiscoveredServers>> byAutoconfig(QString email);
    // The usual host names below the domain, to be probed in this order: imap.<domain> and mail.<domain> for
    // IMAP, smtp.<domain> and mail.<domain> for SMTP, each with implicit TLS first, then STARTTLS. With a
    // nameserver of our own, only names it resolves are kept, so no other resolver is asked.
    struct Guesses {
        QList<domain::ServerEndpoint> incoming;
        QList<domain::ServerEndpoint> outgoing;
    };
    QCoro::Task<Guesses> guesses(QString domain);

private:
    QCoro::Task<std::optional<QByteArray>> fetchDocument(QString host, QString pathAndQuery);
    QCoro::Task<std::optional<QHostAddress>> addressOf(QString host);

    DiscoverySettings m_settings;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

}  // namespace qm::data::discovery
