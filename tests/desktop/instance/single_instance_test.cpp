/*
 * Tests SingleInstance, where the first object to claim a folder gets true and each later claim on
 * the same folder gets false. The later claim hands its arguments to the first, which emits them
 * through activated. A lock and socket left behind by a process that has ended are taken over, and
 * destroying the holder frees the folder for the next claim.
 */
#include "desktop/instance/single_instance.h"

#include "support/await.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qm::desktop {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    // Each test gets its own folder, so the lock and socket files of one test never meet
    // another's.
    QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsArgumentsToTheRunningOne) {
    SingleInstance running(folder.path());
    ASSERT_TRUE(running.claim({}));
    std::vector<QStringList> received;
    QObject::connect(&running, &SingleInstance::activated, [&](const QStringList &a) { received.push_back(a); });

    const std::vector<QStringList> starts = {
        {},
        {QStringLiteral("--minimized")},
        {QStringLiteral("mailto:dana@quillmar.test"), QStringLiteral("بريد كويلمار"), QString()},
    };
    for (const auto &arguments : starts) {
        SingleInstance later(folder.path());
        EXPECT_FALSE(later.claim(arguments));
    }
    // Delivery is asynchronous, so the test waits until all three lists have arrived before
    // comparing them.
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == starts.size(); }));
    EXPECT_EQ(received, starts);
}

TEST_F(SingleInstanceTest, TheLockOfAProcessThatDiedIsTakenOver) {
    // A lock file and a socket left behind by a client that was killed: a lock as this process writes one,
    // naming a process that has ended.
    QProcess gone;
    // Starting "true" and waiting for it to finish yields the id of a process that has ended.
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    QByteArray content;
    {
        // A real QLockFile writes the file's format. Only its first line, the process id, is
        // swapped below, so the lock looks as if the ended process had written it.
        QLockFile own(folder.filePath(QStringLiteral("own.lock")));
        ASSERT_TRUE(own.tryLock(0));
        QFile written(folder.filePath(QStringLiteral("own.lock")));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        content = written.readAll();
    }
    content.replace(0, content.indexOf('\n'), QByteArray::number(pid));
    QFile lock(folder.filePath(QStringLiteral("quillmar-mail.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(content);
    lock.close();
    // An empty file at the socket path stands in for a socket left behind by the ended process.
    QFile socket(folder.filePath(QStringLiteral("quillmar-mail.socket")));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    SingleInstance next(folder.path());
    EXPECT_TRUE(next.claim({}));
    // And it listens: a later start reaches it.
    std::vector<QStringList> received;
    QObject::connect(&next, &SingleInstance::activated, [&](const QStringList &a) { received.push_back(a); });
    SingleInstance later(folder.path());
    EXPECT_FALSE(later.claim({QStringLiteral("x")}));
    EXPECT_TRUE(test::waitUntil([&] { return received.size() == 1; }));
}

TEST_F(SingleInstanceTest, AfterTheRunningOneEndsTheNextStartRuns) {
    {
        // The scope ends here, so first is destroyed and gives up its claim before second tries.
        SingleInstance first(folder.path());
        ASSERT_TRUE(first.claim({}));
    }
    SingleInstance second(folder.path());
    EXPECT_TRUE(second.claim({}));
}

}  // namespace
}  // namespace qm::desktop
