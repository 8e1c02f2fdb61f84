// Kills a writer mid-write (SIGKILL) at random points and checks what it leaves: the file opens, is sound, and
// each folder's stored state describes exactly the rows written with it. The test binary is its own writer: run
// with "--writer <path>" it appends batches until killed, printing a line after each commit.

#include "data/store/mail_store.h"

#include "store_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <random>
#include <thread>

#include <signal.h>

using qm::data::store::FolderDelta;
using qm::data::store::MailStore;
using qm::data::store::StoredBody;

namespace {

const QString account = QStringLiteral("ann@example.org");
const QStringList folders{QStringLiteral("INBOX"), QStringLiteral("Archive")};
constexpr int batch = 200;

QString subjectOf(quint32 uid) {
    return QStringLiteral("Batch message %1 كتاب").arg(uid);
}

// Appends batches to both folders in turn; each batch's state says how many rows the folder then holds.
int runWriter(const QString &path) {
    auto store = MailStore::open(path);
    for (int round = 0;; ++round) {
        const QString &folder = folders[round % folders.size()];
        const quint32 first = quint32(store->uids(account, folder).size()) + 1;
        FolderDelta delta;
        for (quint32 uid = first; uid < first + batch; ++uid) {
            delta.upserts.append(qm::test::store::summary(account, folder, uid, uid, subjectOf(uid)));
        }
        delta.state.uidValidity = 1;
        delta.state.uidNext = first + batch;
        delta.state.exists = first + batch - 1;
        store->apply(account, folder, delta);
        store->putBody(account, folder, first, StoredBody{subjectOf(first).repeated(50), {}, {}});
        std::printf("%u\n", first + batch - 1);
        std::fflush(stdout);
    }
}

TEST(CrashSafety, AKilledWriterLeavesASoundStore) {
    const unsigned seed = qEnvironmentVariableIsSet("QM_CRASH_SEED") ? qEnvironmentVariableIntValue("QM_CRASH_SEED")
                                                                     : std::random_device{}();
    std::cout << "seed " << seed << " (QM_CRASH_SEED=" << seed << " repeats it)" << std::endl;
    std::mt19937 random(seed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store/mail.db"));

    for (int round = 0; round < 8; ++round) {
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), path});
        ASSERT_TRUE(writer.waitForStarted());
        // Let it commit a few batches, then kill it at a random moment inside the next ones.
        const int commits = 1 + int(random() % 4);
        int seen = 0;
        while (seen < commits && writer.waitForReadyRead(20000)) {
            while (writer.canReadLine()) {
                writer.readLine();
                ++seen;
            }
        }
        ASSERT_GE(seen, commits) << "round " << round << ": " << writer.readAllStandardError().toStdString();
        const auto pause = std::chrono::microseconds(random() % 20000);
        std::this_thread::sleep_for(pause);  // the random point of the kill
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished());

        EXPECT_EQ(qm::test::store::integrity(path), QStringLiteral("ok")) << "round " << round;
        auto store = MailStore::open(path);
        for (const QString &folder : folders) {
            const auto uids = store->uids(account, folder);
            const auto state = store->syncState(account, folder);
            if (!state) {
                EXPECT_TRUE(uids.isEmpty());
                continue;
            }
            ASSERT_EQ(uids.size(), qsizetype(state->exists)) << "round " << round;
            EXPECT_EQ(state->uidNext, state->exists + 1);
            EXPECT_EQ(uids.isEmpty() ? 0u : uids.last(), state->exists);  // 1..exists, no gap, no duplicate
            const auto newest = store->page(account, folder, 1);
            ASSERT_EQ(newest.size(), 1);
            EXPECT_EQ(newest[0].subject, subjectOf(state->exists));
        }
        EXPECT_EQ(store->search(QStringLiteral("كتاب"), 1000000).size(),
                  store->uids(account, folders[0]).size() + store->uids(account, folders[1]).size());
    }
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0) {
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
