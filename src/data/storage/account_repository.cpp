/*
 * Keeps the signed-in accounts as one JSON array text under a single preference key. Every save
 * and remove first reads the stored text back and notes whether it could be read in full, then
 * changes the list in memory and rewrites the whole array. When the earlier text was only partly
 * readable, write copies it under a backup key before overwriting it. Reading logs what it cannot
 * use and never throws for stored content, so the callers always get a list.
 */
#include "data/storage/account_repository.h"

#include "core/errors/errors.h"
#include "core/logging/app_logger.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

namespace qm::data::storage {

using domain::MailAccount;
using nlohmann::ordered_json;

namespace {

const core::AppLogger &log() {
    static const core::AppLogger logger{QStringLiteral("Accounts")};
    return logger;
}

}  // namespace

// Text is absent when the key holds nothing; complete turns false as soon as any part of the text
// could not be turned into accounts.
struct AccountRepository::Stored {
    QList<MailAccount> accounts;
    std::optional<QString> text;  // the stored text as found
    bool complete = true;         // every element was read
};

AccountRepository::AccountRepository(PreferenceStoreAccess store) : m_store(std::move(store)) {}

QList<MailAccount> AccountRepository::all() const {
    return read(*m_store()).accounts;
}

// The old entry is removed before the new one is appended, so a re-saved account moves to the end:
// saving b into [a, b, c] stores [a, c, b].
void AccountRepository::save(const MailAccount &account) const {
    auto store = m_store();
    const Stored before = read(*store);
    QList<MailAccount> accounts = before.accounts;
    accounts.removeIf([&](const MailAccount &a) { return a.email == account.email; });
    accounts.append(account);
    write(*store, before, accounts);
}

// An address that matches no account still rewrites the array, and backs up unreadable text just
// as save does.
void AccountRepository::remove(const QString &email) const {
    auto store = m_store();
    const Stored before = read(*store);
    QList<MailAccount> accounts = before.accounts;
    accounts.removeIf([&](const MailAccount &a) { return a.email == email; });
    write(*store, before, accounts);
}

AccountRepository::Stored AccountRepository::read(PreferenceStore &store) const {
    Stored stored;
    try {
        // getString throws FormatError when the key holds JSON that is not a string, for example
        // an array stored directly.
        stored.text = store.getString(key);
    } catch (const core::FormatError &e) {
        // Not even a text: keep its JSON form for the backup.
        stored.text = store.getJsonText(key);
        stored.complete = false;
        log().error(QStringLiteral("Stored accounts unreadable"), e);
        return stored;
    }
    // No key at all is an empty list that counts as complete, so the first write makes no backup.
    if (!stored.text) {
        return stored;
    }
    const QByteArray bytes = stored.text->toUtf8();
    // With exceptions off, broken JSON yields a discarded value instead of throwing, and the
    // is_array check below rejects it.
    const auto json = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) {  // invalid JSON parses to a discarded value, which is no array either
        stored.complete = false;
        // Only an empty FormatError is logged, so none of the stored text reaches the log.
        log().error(QStringLiteral("Stored accounts unreadable"), core::FormatError(QString()));
        return stored;
    }
    int skipped = 0;
    for (const auto &element : json) {
        if (!element.is_object()) {
            ++skipped;
            continue;
        }
        try {
            stored.accounts.append(MailAccount::fromJson(element));
        } catch (const core::FormatError &e) {
            ++skipped;
            log().error(QStringLiteral("Stored account skipped"), e);
        }
    }
    // Example: an array of three elements where one is a number gives two accounts and complete
    // false, so the next write keeps the text first.
    stored.complete = skipped == 0;
    return stored;
}

void AccountRepository::write(PreferenceStore &store, const Stored &before, const QList<MailAccount> &accounts) const {
    // The backup needs both conditions: text that was not a string at all was saved in its JSON
    // form by read, so it is kept as well.
    if (!before.complete && before.text) {
        keepUnreadable(store, *before.text);
    }
    ordered_json array = ordered_json::array();
    for (const auto &account : accounts) {
        array.push_back(account.toJson());
    }
    store.setString(key, QString::fromStdString(array.dump()));
}

void AccountRepository::keepUnreadable(PreferenceStore &store, const QString &text) const {
    // A backup key holding JSON that is not a string counts as holding other text, so it is never
    // taken as a match.
    const auto holdsText = [&](const QString &candidate) {
        try {
            return store.getString(candidate) == text;
        } catch (const core::FormatError &) {
            return false;
        }
    };
    const QStringList keys = store.keys();
    for (const auto &existing : keys) {
        if ((existing == backupKey || existing.startsWith(backupKey + u'.')) && holdsText(existing)) {
            return;  // already kept
        }
    }
    // An earlier backup of other text is never replaced: this one then gets a time-stamped key of its own.
    QString target = backupKey;
    const QString stamped =
        backupKey + u'.' + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz"));
    // Trace: with the backup key free, target stays backupKey; if it is taken, n=1 gives the
    // stamped key; if that is taken too, n=2 gives stamped plus "-2", and so on until a free key
    // is found.
    for (int n = 1; keys.contains(target); ++n) {
        target = n == 1 ? stamped : stamped + u'-' + QString::number(n);
    }
    store.setString(target, text);
    log().info(QStringLiteral("Unreadable accounts kept"), {{QStringLiteral("key"), target}});
}

}  // namespace qm::data::storage
