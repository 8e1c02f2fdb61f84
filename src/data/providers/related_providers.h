#pragma once

#include "data/providers/provider_list.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace qm::data::providers {

// Finds the mail exchangers of a domain. Tests inject their own; the client uses DNS.
class MxResolver {
public:
    virtual ~MxResolver() = default;
    // Host names of the domain's MX records; empty when there are none or the lookup fails.
    virtual QCoro::Task<QStringList> mailExchangers(QString domain) = 0;
};

// MX lookup through QDnsLookup, bounded in time: the system's resolver, or the given nameserver.
class DnsMxResolver : public MxResolver {
public:
    explicit DnsMxResolver(std::chrono::milliseconds limit = std::chrono::seconds{5}, QHostAddress nameserver = {})
        : m_limit(limit), m_nameserver(std::move(nameserver)) {}
    QCoro::Task<QStringList> mailExchangers(QString domain) override;

private:
    std::chrono::milliseconds m_limit;
    QHostAddress m_nameserver;
};

// The domain part of an address, normalised (lower case, no trailing dot); empty without "@".
QString mailDomainOf(const QString &email);

// The providers of `known` (order kept) that are related to the mail domain: the domain is one of its
// "domains", one of the domain's mail exchangers ends with one of its "mxSuffixes" (at a label boundary),
// or its incoming host is the domain or a host below it. Only these may be sent the user's password.
QList<KnownProvider> relatedProviders(const QList<KnownProvider> &known, const QString &mailDomain,
                                      const QStringList &mailExchangers);

// relatedProviders for an address, asking the resolver only when some provider has MX suffixes.
QCoro::Task<QList<KnownProvider>> selectRelatedProviders(QList<KnownProvider> known, QString email,
                                                         MxResolver &resolver);

}  // namespace qm::data::providers
