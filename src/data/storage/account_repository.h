#pragma once

#include "data/storage/preference_store.h"
#include "domain/models/mail_account.h"

#include <QList>
#include <QString>

namespace qm::data::storage {

// The signed-in accounts, in sign-in order, as one compact JSON array under "accounts" (no secrets).
//
// Reading never fails on what is stored: entries that are not account objects are skipped, and text that is not
// a JSON array counts as no accounts, so start-up always gets a list. Before a save or remove overwrites text
// that could not be read in full, that text is copied under "accounts.unreadable" (with a time-stamp suffix if
// an earlier, different copy is there), so signing in never destroys the only copy of other accounts.
class AccountRepository {
public:
    explicit AccountRepository(PreferenceStoreAccess store);

    static inline const QString key = QStringLiteral("accounts");
    static inline const QString backupKey = QStringLiteral("accounts.unreadable");

    QList<domain::MailAccount> all() const;
    // Replaces any account of the same e-mail (exact comparison) and appends this one at the end.
    void save(const domain::MailAccount &account) const;
    // Removes every account of that e-mail (exact comparison); an empty list is stored as "[]".
    void remove(const QString &email) const;

private:
    struct Stored;
    Stored read(PreferenceStore &store) const;
    void write(PreferenceStore &store, const Stored &before, const QList<domain::MailAccount> &accounts) const;
    void keepUnreadable(PreferenceStore &store, const QString &text) const;

    PreferenceStoreAccess m_store;
};

}  // namespace qm::data::storage
