// The test session's Secret Service: the credential store's tests need one that is running, unlocked and
// writable, on a private session bus.

#include "support/await.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Well-known bus name of the freedesktop Secret Service.
constexpr auto kSecrets = "org.freedesktop.secrets";

TEST(SecretServiceHarness, DefaultCollectionIsReachableAndUnlocked) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Fails early with a hint when the test runs outside a session that has a bus.
    ASSERT_TRUE(bus.isConnected()) << "no session bus: run under scripts/with-test-session";
    ASSERT_TRUE(bus.interface()->isServiceRegistered(kSecrets).value());

    QDBusInterface service(kSecrets, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", bus);
    // ReadAlias returns the path "/" when no collection holds the alias, hence the check below.
    const QDBusReply<QDBusObjectPath> alias = service.call("ReadAlias", "default");
    ASSERT_TRUE(alias.isValid());
    ASSERT_NE(alias.value().path(), "/") << "no default collection";

    QDBusInterface collection(kSecrets, alias.value().path(), "org.freedesktop.Secret.Collection", bus);
    EXPECT_FALSE(collection.property("Locked").toBool());
}

// Runs a keychain job to completion by spinning the local loop until finished fires, then returns
// its error code.
template <typename Job>
QKeychain::Error runJob(Job &job) {
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, [&] { done = true; });
    job.start();
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return job.error();
}

TEST(SecretServiceHarness, KeychainWritesReadsAndDeletes) {
    const QString service = "Quillmar Mail harness";
    const QString key = "password:harness@quillmar.test";

    QKeychain::WritePasswordJob write(service);
    // Auto-delete is off because the job lives on the stack and is read after finished; deleting
    // it then would free stack memory.
    write.setAutoDelete(false);
    write.setKey(key);
    write.setTextData("harness-secret");
    ASSERT_EQ(runJob(write), QKeychain::NoError);

    QKeychain::ReadPasswordJob read(service);
    read.setAutoDelete(false);
    read.setKey(key);
    ASSERT_EQ(runJob(read), QKeychain::NoError);
    EXPECT_TRUE(read.textData() == "harness-secret");

    QKeychain::DeletePasswordJob remove(service);
    remove.setAutoDelete(false);
    remove.setKey(key);
    ASSERT_EQ(runJob(remove), QKeychain::NoError);

    QKeychain::ReadPasswordJob gone(service);
    gone.setAutoDelete(false);
    gone.setKey(key);
    // After the delete, a fresh read must report EntryNotFound, not an empty password.
    EXPECT_EQ(runJob(gone), QKeychain::EntryNotFound);
}

}  // namespace
}  // namespace qm::test
