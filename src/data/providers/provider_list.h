#pragma once

#include "domain/models/mail_provider.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qm::data::providers {

// Optional members of a provider object that say which addresses the provider serves. Readers that do not
// know them ignore them, so lists carrying them stay readable everywhere.
struct ProviderHints {
    QStringList domains;     // "domains": mail domains it hosts, lower case
    QStringList mxSuffixes;  // "mxSuffixes": endings of the mail exchangers of domains it hosts, lower case

    friend bool operator==(const ProviderHints &, const ProviderHints &) = default;
};

// A provider of the list together with its hints.
struct KnownProvider {
    domain::MailProvider provider;
    ProviderHints hints;

    friend bool operator==(const KnownProvider &, const KnownProvider &) = default;
};

// Reads a provider list envelope {"providers": [...]}: object elements are providers (their format errors pass
// through), other elements are skipped. FormatError "Missing providers list" when the envelope is wrong,
// "Invalid JSON" when the text is not JSON. Sorted by ascending priority; equal priorities keep list order.
QList<KnownProvider> parseKnownProviders(const QString &text);
QList<domain::MailProvider> parseProviderList(const QString &text);

// Hints of one provider object; members of the wrong form read as empty.
ProviderHints readHints(const nlohmann::ordered_json &providerObject);

QList<domain::MailProvider> providersOf(const QList<KnownProvider> &known);

}  // namespace qm::data::providers
