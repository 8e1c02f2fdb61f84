// Runs with the session bus pointing nowhere: the secure store is unreachable.

#include "core/errors/errors.h"
#include "data/storage/credential_store.h"

#include "support/await.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using qm::core::StorageError;
using qm::data::storage::CredentialStore;
using qm::test::await;

namespace {

TEST(CredentialStoreUnavailable, EveryOperationFailsAsStorageErrorAndNothingIsKeptInTheClear) {
    // Every per-user folder of this process points into an empty folder, so a plain-text fallback would show.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Points the home and XDG folders at the temporary one, so any file written as a fallback
    // would land there.
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qputenv(variable, home.path().toUtf8());
    }

    const CredentialStore store;
    const QString email = QStringLiteral("ann@example.test");
    const QString password = QStringLiteral("never-in-the-clear");
    // Save, read and delete are each expected to fail the same way.
    const std::vector<std::pair<const char *, std::function<void()>>> operations = {
        {"save", [&] { await(store.savePassword(email, password)); }},
        {"read", [&] { await(store.readPassword(email)); }},
        {"delete", [&] { await(store.deletePassword(email)); }},
    };
    for (const auto &[name, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << name << " succeeded without a secure store";
        } catch (const StorageError &e) {
            // The message must not carry the address: "example" is its domain.
            EXPECT_FALSE(e.message().contains(QStringLiteral("example"))) << name;
        } catch (const std::exception &e) {
            // Any other exception type counts as a failure here.
            ADD_FAILURE() << name << " failed as " << qm::core::errorTypeName(e).toStdString()
                          << ", which the retry rule may repeat";
        }
    }

    QStringList written;
    // Hidden and system files in subfolders are listed too, so that no fallback file can go
    // unseen.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        written << files.next();
    }
    EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
}

}  // namespace
