#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm::data::storage {

// Account passwords in the per-user secure store (Secret Service on Linux, Credential Manager on Windows),
// one entry per account under "password:" + the account's e-mail exactly as stored.
class CredentialStore {
public:
    static inline const QString defaultService = QStringLiteral("Quillmar Mail");

    explicit CredentialStore(QString service = defaultService) : m_service(std::move(service)) {}

    static QString keyFor(const QString &email) { return QStringLiteral("password:") + email; }

    // None when there is no entry; StorageError when the secure store is missing, locked or fails.
    QCoro::Task<std::optional<QString>> readPassword(QString email) const;
    // Stores or replaces the password; StorageError when the secure store fails. Never falls back to a
    // plain-text file.
    QCoro::Task<> savePassword(QString email, QString password) const;
    // Removes the entry; a missing entry is not an error, a failing store is a StorageError.
    QCoro::Task<> deletePassword(QString email) const;

private:
    QString m_service;
};

}  // namespace qm::data::storage
