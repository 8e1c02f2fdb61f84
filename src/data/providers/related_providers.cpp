/*
 * Decides which known mail providers belong with an address's domain. mailDomainOf takes the
 * domain from the address. selectRelatedProviders asks the resolver for MX hosts only when needed,
 * and relatedProviders then filters the list in its original order. Domain, exchangers and
 * incoming hosts are all compared in normalized form. DnsMxResolver runs one MX query bounded by
 * its limit and returns an empty list on time-out or error, so matching then rests only on listed
 * domains and incoming hosts.
 */
#include "data/providers/related_providers.h"

#include "domain/email_address.h"

#include <QDnsLookup>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

namespace qm::data::providers {

namespace {

// Trims, lowercases and drops any number of trailing dots, so "Mail.Example.COM.." and
// "mail.example.com" compare equal.
QString normalizedHost(QString host) {
    host = host.trimmed().toLower();
    while (host.endsWith(QLatin1Char('.'))) {
        host.chop(1);
    }
    return host;
}

// "mx1.mail.example.com" is at or below "example.com"; "badexample.com" is not.
bool isAtOrBelow(const QString &host, const QString &domain) {
    return !domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

// Three tests, in this order: the domain appears exactly (case-sensitive) in the hint domains, any
// exchanger is at or below one of the MX suffixes, or the provider's own incoming host is at or
// below the domain.
bool isRelated(const KnownProvider &candidate, const QString &domain, const QStringList &exchangers) {
    if (candidate.hints.domains.contains(domain)) {
        return true;
    }
    for (const QString &suffix : candidate.hints.mxSuffixes) {
        if (std::any_of(exchangers.begin(), exchangers.end(),
                        [&](const QString &mx) { return isAtOrBelow(mx, suffix); })) {
            return true;
        }
    }
    // The incoming host comes from the provider list as written, so it is normalized here before
    // comparing.
    return isAtOrBelow(normalizedHost(candidate.provider.incoming.host), domain);
}

}  // namespace

QString mailDomainOf(const QString &email) {
    const QString address = domain::EmailAddress::normalize(email);
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // The last "@" splits the address, so an "@" inside the local part stays in the local part; no
    // "@" gives an empty domain.
    return at < 0 ? QString() : normalizedHost(address.mid(at + 1));
}

QList<KnownProvider> relatedProviders(const QList<KnownProvider> &known, const QString &mailDomain,
                                      const QStringList &mailExchangers) {
    const QString domain = normalizedHost(mailDomain);
    QStringList exchangers;
    for (const QString &mx : mailExchangers) {
        exchangers.append(normalizedHost(mx));
    }
    QList<KnownProvider> related;
    // An empty domain matches nothing; returning early also keeps an empty entry in a provider's
    // hint domains from matching.
    if (domain.isEmpty()) {
        return related;
    }
    for (const auto &candidate : known) {
        if (isRelated(candidate, domain, exchangers)) {
            related.append(candidate);
        }
    }
    return related;
}

QCoro::Task<QList<KnownProvider>> selectRelatedProviders(QList<KnownProvider> known, QString email,
                                                         MxResolver &resolver) {
    const QString domain = mailDomainOf(email);
    // DNS is skipped entirely when no candidate has MX suffixes, since exchangers could not change
    // the result.
    const bool needsMx =
        std::any_of(known.begin(), known.end(), [](const KnownProvider &k) { return !k.hints.mxSuffixes.isEmpty(); });
    QStringList exchangers;
    if (needsMx && !domain.isEmpty()) {
        exchangers = co_await resolver.mailExchangers(domain);
    }
    co_return relatedProviders(known, domain, exchangers);
}

// The lookup is owned across the await, so it stays alive until the signal or the limit.
QCoro::Task<QStringList> DnsMxResolver::mailExchangers(QString domain) {
    auto lookup = std::make_unique<QDnsLookup>(QDnsLookup::MX, domain);
    if (!m_nameserver.isNull()) {
        lookup->setNameserver(m_nameserver);
    }
    lookup->lookup();
    const auto finished = co_await qCoro(lookup.get(), &QDnsLookup::finished, m_limit);
    QStringList hosts;
    // A time-out or any DNS error yields an empty list rather than an exception; exchange names
    // are returned unnormalized.
    if (!finished || lookup->error() != QDnsLookup::NoError) {
        co_return hosts;
    }
    for (const auto &record : lookup->mailExchangeRecords()) {
        hosts.append(record.exchange());
    }
    co_return hosts;
}

}  // namespace qm::data::providers
