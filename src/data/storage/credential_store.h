#pragma once

#include "domain/models/mail_provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm::data::storage {

// What an account that signs in with OAuth keeps instead of a password: its refresh token and the provider's
// endpoints it belongs to. Never a password, never logged.
struct OAuthGrant {
    QString refreshToken;
    domain::OAuthSettings provider;
};

// Account passwords in the per-user secure store (Secret Service on Linux, Credential Manager on Windows),
// one entry per account under "password:" + the account's e-mail exactly as stored. Accounts that sign in with
// OAuth have an entry under "oauth-grant:" + the e-mail instead: a key of its own, so that reading a password
// can never hand out a refresh token.
class CredentialStore {
public:
    static inline const QString defaultService = QStringLiteral("Quillmar Mail");

    explicit CredentialStore(QString service = defaultService) : m_service(std::move(service)) {}

    static QString keyFor(const QString &email) { return QStringLiteral("password:") + email; }
    static QString grantKeyFor(const QString &email) { return QStringLiteral("oauth-grant:") + email; }

    // None when there is no entry; StorageError when the secure store is missing, locked or fails.
    QCoro::Task<std::optional<QString>> readPassword(QString email) const;
    // Stores or replaces the password; StorageError when the secure store fails. Never falls back to a
    // plain-text file.
    QCoro::Task<> savePassword(QString email, QString password) const;
    // Removes the entry; a missing entry is not an error, a failing store is a StorageError.
    QCoro::Task<> deletePassword(QString email) const;

    // The account's OAuth grant; none when there is none. FormatError for an entry that is not a grant.
    QCoro::Task<std::optional<OAuthGrant>> readGrant(QString email) const;
    QCoro::Task<> saveGrant(QString email, OAuthGrant grant) const;
    QCoro::Task<> deleteGrant(QString email) const;

private:
    QString m_service;
};

}  // namespace qm::data::storage
