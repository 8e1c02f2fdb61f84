// Runs against the real Secret Service of a private session (scripts/with-test-session).

#include "data/storage/credential_store.h"

#include "support/await.h"

#include <QDateTime>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using qm::data::storage::CredentialStore;
using qm::test::await;

namespace {

// A fresh address per run, so an earlier run's entries never answer for this one.
QString uniqueEmail(const char *tag) {
    return QStringLiteral("%1-%2@example.test")
        .arg(QLatin1String(tag), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Reads an entry the way any other keychain client would, to check where the store put it.
QCoro::Task<std::optional<QString>> readRaw(QString service, QString key) {
    auto *job = new QKeychain::ReadPasswordJob(service);  // deletes itself once finished
    job->setKey(key);
    // The awaitable for finished is set up before start().
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    // A missing entry and any other keychain error both come back as nullopt.
    co_return job->error() == QKeychain::NoError ? std::optional<QString>(job->textData()) : std::nullopt;
}

// A second save replaces the first. The entry sits under the store's default service, keyed by
// "password:" plus the exact address.
TEST(CredentialStore, SavesReplacesReadsAndDeletesUnderTheAccountsKey) {
    const CredentialStore store;
    const QString email = uniqueEmail("ann");

    EXPECT_EQ(await(store.readPassword(email)), std::nullopt);

    await(store.savePassword(email, QStringLiteral("first")));
    // Non-ASCII letters, an emoji and a trailing space must come back byte for byte.
    await(store.savePassword(email, QStringLiteral("sécret \U0001F511 with spaces ")));
    EXPECT_EQ(await(store.readPassword(email)), QStringLiteral("sécret \U0001F511 with spaces "));
    EXPECT_EQ(await(readRaw(QStringLiteral("Quillmar Mail"), QStringLiteral("password:") + email)),
              QStringLiteral("sécret \U0001F511 with spaces "));

    await(store.deletePassword(email));
    EXPECT_EQ(await(store.readPassword(email)), std::nullopt);
    // Deleting what is not there is fine.
    EXPECT_NO_THROW(await(store.deletePassword(email)));
}

TEST(CredentialStore, EntriesAreSeparatePerExactEmailAndPerService) {
    const CredentialStore store;
    const QString lower = uniqueEmail("bo");
    // An address differing only in case gets its own entry.
    const QString upper = lower.toUpper();

    await(store.savePassword(lower, QStringLiteral("lower")));
    await(store.savePassword(upper, QStringLiteral("upper")));
    EXPECT_EQ(await(store.readPassword(lower)), QStringLiteral("lower"));
    EXPECT_EQ(await(store.readPassword(upper)), QStringLiteral("upper"));

    // A store with another service name does not see entries written under the default one.
    const CredentialStore otherService(QStringLiteral("Quillmar Mail test-only"));
    EXPECT_EQ(await(otherService.readPassword(lower)), std::nullopt);

    await(store.deletePassword(upper));
    EXPECT_EQ(await(store.readPassword(lower)), QStringLiteral("lower"));
    await(store.deletePassword(lower));
}

// The save task keeps running after the store object is destroyed, and its write still lands.
TEST(CredentialStore, TheStoreMayGoAwayWhileAnOperationRuns) {
    const QString email = uniqueEmail("cy");
    auto store = std::make_unique<CredentialStore>();
    auto saving = store->savePassword(email, QStringLiteral("pw"));
    store.reset();
    await(std::move(saving));
    EXPECT_EQ(await(CredentialStore().readPassword(email)), QStringLiteral("pw"));
    await(CredentialStore().deletePassword(email));
}

}  // namespace
