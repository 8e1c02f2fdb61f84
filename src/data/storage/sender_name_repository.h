#pragma once

#include "data/storage/preference_store.h"

#include <QString>

#include <optional>

namespace qm::data::storage {

// The name shown beside an account's address in mail it sends, under "senderName:" + the account's e-mail
// exactly. An empty text is stored as such and means the address alone.
class SenderNameRepository {
public:
    explicit SenderNameRepository(PreferenceStoreAccess store) : m_store(std::move(store)) {}

    static QString keyFor(const QString &email) { return QStringLiteral("senderName:") + email; }

    std::optional<QString> read(const QString &email) const { return m_store()->getString(keyFor(email)); }
    void save(const QString &email, const QString &name) const { m_store()->setString(keyFor(email), name); }

private:
    PreferenceStoreAccess m_store;
};

}  // namespace qm::data::storage
