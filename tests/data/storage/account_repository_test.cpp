/*
 * Tests AccountRepository, which keeps all accounts as one compact JSON array string under a
 * single key of a PreferenceStore. Saving replaces an entry with exactly the same address (case
 * counts) by removing it and appending the new one, and saving a new address appends it. Reading
 * skips what it cannot parse and never writes. The first write after a bad read copies the stored
 * raw text under a backup key and never overwrites a different earlier backup. The repository asks
 * for the store through a function on every call.
 */
#include "data/storage/account_repository.h"
#include "data/storage/preference_store.h"
#include "support/accounts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qm::data::storage;
using qm::domain::ConnectionSecurity;
using qm::domain::MailAccount;
using qm::domain::ServerEndpoint;

namespace {

// Builds an account on the servers that validJson describes, so a saved account serializes to
// exactly that text.
MailAccount account(const QString &email, const QString &provider = QStringLiteral("example")) {
    // The servers of validJson below.
    return qm::test::accountOn(email, {QStringLiteral("imap.example.org"), 993, ConnectionSecurity::ssl},
                               ServerEndpoint{QStringLiteral("smtp.example.org"), 587, ConnectionSecurity::starttls},
                               provider);
}

QStringList emails(const QList<MailAccount> &accounts) {
    QStringList result;
    for (const auto &a : accounts) {
        result.append(a.email);
    }
    return result;
}

// The exact compact form the repository writes: field order email, providerId, incoming, outgoing,
// with security spelled "SSL" and "STARTTLS".
const QString validJson = QStringLiteral(R"({"email":"ann@example.org","providerId":"example",)"
                                         R"("incoming":{"host":"imap.example.org","port":993,"security":"SSL"},)"
                                         R"("outgoing":{"host":"smtp.example.org","port":587,"security":"STARTTLS"}})");

// Each test gets a fresh temporary folder, so the preference file starts absent.
class AccountRepositoryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store =
        std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.json")));
    AccountRepository repository{accessTo(store)};

    // Every key that contains this text, which covers the main backup key and the extra suffixed
    // ones.
    QStringList backupKeys() const { return store->keys().filter(QStringLiteral("accounts.unreadable")); }
};

// Saving the lower-case address again moves it from first to last: ann, bo, Ann becomes bo, Ann,
// ann. The mixed-case address stays a separate account.
TEST_F(AccountRepositoryTest, SaveReplacesByExactEmailAndWritesACompactArray) {
    EXPECT_TRUE(repository.all().isEmpty());
    repository.save(account(QStringLiteral("ann@example.org")));
    repository.save(account(QStringLiteral("bo@example.org")));
    repository.save(account(QStringLiteral("Ann@example.org")));
    repository.save(account(QStringLiteral("ann@example.org"), QStringLiteral("other")));
    const auto all = repository.all();
    EXPECT_EQ(emails(all), (QStringList{"bo@example.org", "Ann@example.org", "ann@example.org"}));
    EXPECT_EQ(all.last().providerId, QStringLiteral("other"));

    repository.remove(QStringLiteral("bo@example.org"));
    repository.remove(QStringLiteral("Ann@example.org"));
    // After both removals only the re-saved account is left, written without spaces and with its
    // new providerId.
    EXPECT_EQ(store->getString(AccountRepository::key),
              "[" + QString(validJson).replace(R"("providerId":"example")", R"("providerId":"other")") + "]");
}

TEST_F(AccountRepositoryTest, RemovingTheLastAccountLeavesAnEmptyArray) {
    repository.save(account(QStringLiteral("ann@example.org")));
    repository.remove(QStringLiteral("ann@example.org"));
    EXPECT_EQ(store->getString(AccountRepository::key), QStringLiteral("[]"));
    EXPECT_TRUE(repository.all().isEmpty());
}

TEST_F(AccountRepositoryTest, ReadsWhatCanBeReadAndKeepsTheRestBeforeOverwriting) {
    struct Case {
        const char *name;
        QString stored;
        QStringList readable;
        bool backedUp;
    };
    // Port 0 makes the repository reject this object on read. The changed address keeps it apart
    // from the valid one.
    const QString badPort = QString(validJson).replace("993", "0").replace("ann@", "cy@");
    const std::vector<Case> cases = {
        {"number and null around an account", "[5," + validJson + ",null]", {"ann@example.org"}, true},
        {"rejected account object", "[" + badPort + "," + validJson + "]", {"ann@example.org"}, true},
        {"wrongly typed field", R"([{"email":5}])", {}, true},
        {"not JSON", "[{\"email\":", {}, true},
        {"not an array", validJson, {}, true},
        {"all readable", "[" + validJson + "]", {"ann@example.org"}, false},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty store, so no earlier backup changes whether this one is
        // written.
        for (const auto &key : store->keys()) {
            store->remove(key);
        }
        store->setString(AccountRepository::key, c.stored);
        EXPECT_EQ(emails(repository.all()), c.readable) << c.name;
        EXPECT_TRUE(backupKeys().isEmpty()) << c.name << ": reading alone writes nothing";

        // The save keeps the readable accounts and appends the new one. When anything was
        // unreadable, the raw text is first copied to the backup key.
        repository.save(account(QStringLiteral("new@example.org")));
        EXPECT_EQ(emails(repository.all()), c.readable + QStringList{"new@example.org"}) << c.name;
        if (c.backedUp) {
            EXPECT_EQ(store->getString(AccountRepository::backupKey), c.stored) << c.name;
        } else {
            EXPECT_TRUE(backupKeys().isEmpty()) << c.name;
        }
    }
}

// When the backup key already holds other text, the damaged value goes to a new key named after
// the backup key plus a dot and a suffix.
TEST_F(AccountRepositoryTest, AnEarlierDifferentBackupIsNeverOverwritten) {
    store->setString(AccountRepository::backupKey, QStringLiteral("older"));
    store->setString(AccountRepository::key, QStringLiteral("{broken"));
    // Even removing an absent address rewrites the key, here as "[]".
    repository.remove(QStringLiteral("nobody@example.org"));
    EXPECT_EQ(store->getString(AccountRepository::key), QStringLiteral("[]"));
    EXPECT_EQ(store->getString(AccountRepository::backupKey), QStringLiteral("older"));
    const auto keys = backupKeys();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_TRUE(keys[1].startsWith(AccountRepository::backupKey + "."));
    EXPECT_EQ(store->getString(keys[1]), QStringLiteral("{broken"));

    // The same text again is not copied a second time.
    store->setString(AccountRepository::key, QStringLiteral("{broken"));
    repository.save(account(QStringLiteral("ann@example.org")));
    EXPECT_EQ(backupKeys().size(), 2);
}

// A stored integer reads as no accounts. Its backup holds it as the text "7".
TEST_F(AccountRepositoryTest, AnEntryThatIsNotEvenTextCountsAsNoAccountsAndIsKept) {
    store->setInt(AccountRepository::key, 7);
    EXPECT_TRUE(repository.all().isEmpty());
    repository.save(account(QStringLiteral("ann@example.org")));
    EXPECT_EQ(store->getString(AccountRepository::backupKey), QStringLiteral("7"));
    EXPECT_EQ(emails(repository.all()), QStringList{"ann@example.org"});
}

// The access function is not called at construction and is called once for each of save and all,
// hence 2.
TEST_F(AccountRepositoryTest, TheStoreIsObtainedOnEachCallNotAtConstruction) {
    int asked = 0;
    const AccountRepository lazy([&] {
        ++asked;
        return store;
    });
    EXPECT_EQ(asked, 0);
    lazy.save(account(QStringLiteral("ann@example.org")));
    EXPECT_EQ(emails(lazy.all()), QStringList{"ann@example.org"});
    EXPECT_EQ(asked, 2);
}

}  // namespace
