#pragma once

#include "data/storage/preference_store.h"

#include <QString>

#include <optional>

namespace qm::data::storage {

// One signature per account under "signature:" + the account's e-mail exactly (letter case kept). Signatures
// stay after sign-out. An empty text is stored as such and means no signature.
class SignatureRepository {
public:
    explicit SignatureRepository(PreferenceStoreAccess store) : m_store(std::move(store)) {}

    static QString keyFor(const QString &email) { return QStringLiteral("signature:") + email; }

    std::optional<QString> read(const QString &email) const { return m_store()->getString(keyFor(email)); }
    void save(const QString &email, const QString &text) const { m_store()->setString(keyFor(email), text); }

private:
    PreferenceStoreAccess m_store;
};

}  // namespace qm::data::storage
