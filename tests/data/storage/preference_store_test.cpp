/*
 * Tests PreferenceStore, a JSON file of typed values under string keys. A value set as string, int
 * or double can only be read back as that same type. Every change is written to disk before the
 * call returns, and the file is not readable by group or others. A file that cannot be read or
 * parsed is renamed beside itself with an ".unreadable-" suffix, and the store then starts empty.
 * If that rename also fails, construction throws StorageError and the file is left as it was. A
 * failed write throws IoError and changes nothing in memory.
 */
#include "data/storage/preference_store.h"
#include "core/errors/errors.h"
#include "data/storage/signature_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using qm::core::FormatError;
using qm::core::IoError;
using qm::core::StorageError;
using qm::data::storage::PreferenceStore;
using qm::data::storage::SignatureRepository;

namespace {

class PreferenceStoreTest : public ::testing::Test {
protected:
    // The prefs folder is not made in advance, so the store itself must create it when writing.
    QString path() const { return dir.filePath(QStringLiteral("prefs/preferences.json")); }

    void writeFile(const QByteArray &bytes) const {
        QDir().mkpath(dir.filePath(QStringLiteral("prefs")));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray fileBytes() const {
        QFile file(path());
        // A missing or unopenable file reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Files next to the store's that were moved aside.
    QStringList asideFiles() const {
        return QDir(dir.filePath(QStringLiteral("prefs")))
            .entryList({QStringLiteral("preferences.json.unreadable-*")}, QDir::Files | QDir::Dirs);
    }

    QTemporaryDir dir;
};

// The int 260 and the double 260.0 stay distinct types across a reopen.
TEST_F(PreferenceStoreTest, TypedValuesSurviveAReopenWithIntegerAndFractionKeptApart) {
    {
        PreferenceStore store(path());
        EXPECT_FALSE(store.contains(QStringLiteral("a")));
        EXPECT_EQ(store.getString(QStringLiteral("a")), std::nullopt);
        store.setString(QStringLiteral("text"), QStringLiteral("Grüße \U0001F600"));
        store.setInt(QStringLiteral("count"), 260);
        store.setDouble(QStringLiteral("width"), 260.0);
        store.setDouble(QStringLiteral("ratio"), 0.1);
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
        store.remove(QStringLiteral("never there"));
    }
    PreferenceStore reopened(path());
    EXPECT_EQ(reopened.getString(QStringLiteral("text")), QStringLiteral("Grüße \U0001F600"));
    EXPECT_EQ(reopened.getInt(QStringLiteral("count")), 260);
    EXPECT_EQ(reopened.getDouble(QStringLiteral("width")), 260.0);
    EXPECT_EQ(reopened.getDouble(QStringLiteral("ratio")), 0.1);
    EXPECT_FALSE(reopened.contains(QStringLiteral("gone")));
    // Keys come back in the order they were first set, and removed keys are gone.
    EXPECT_EQ(reopened.keys(), (QStringList{"text", "count", "width", "ratio"}));
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(PreferenceStoreTest, ReadingAValueOfAnotherTypeIsAFormatError) {
    PreferenceStore store(path());
    store.setString(QStringLiteral("text"), QStringLiteral("260"));
    store.setInt(QStringLiteral("int"), 260);
    store.setDouble(QStringLiteral("double"), 260.0);
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"int as text", [&] { store.getString(QStringLiteral("int")); }},
        {"text as int", [&] { store.getInt(QStringLiteral("text")); }},
        {"double as int", [&] { store.getInt(QStringLiteral("double")); }},
        {"int as double", [&] { store.getDouble(QStringLiteral("int")); }},
        {"text as double", [&] { store.getDouble(QStringLiteral("text")); }},
    };
    for (const auto &[name, read] : cases) {
        EXPECT_THROW(read(), FormatError) << name;
    }
}

TEST_F(PreferenceStoreTest, ADamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
    // An empty file counts as damaged, the same as bad JSON, a non-object or binary data.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"truncated JSON", R"({"accounts": "[)"},
        {"not an object", "[1, 2]"},
        {"empty file", ""},
        {"binary", QByteArray("\xff\xfe\x00\x01", 4)},
    };
    for (const auto &[name, bytes] : cases) {
        // Leftovers from the last case are removed so that exactly one file is moved aside per
        // case.
        for (const auto &old : asideFiles()) {
            QFile::remove(dir.filePath(QStringLiteral("prefs/") + old));
        }
        writeFile(bytes);
        PreferenceStore store(path());
        EXPECT_TRUE(store.keys().isEmpty()) << name;
        ASSERT_EQ(asideFiles().size(), 1) << name;
        QFile aside(dir.filePath(QStringLiteral("prefs/") + asideFiles().first()));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(aside.readAll(), bytes) << name;

        // After the move, writes go to a new file at the original path.
        store.setString(QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_EQ(PreferenceStore(path()).getString(QStringLiteral("k")), QStringLiteral("v")) << name;
    }
}

TEST_F(PreferenceStoreTest, AnUnopenableFileIsMovedAsideToo) {
    // A folder where the file should be cannot be read as a file, not even by root.
    ASSERT_TRUE(QDir().mkpath(path()));
    PreferenceStore store(path());
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_EQ(asideFiles().size(), 1);
    store.setInt(QStringLiteral("k"), 1);
    EXPECT_EQ(PreferenceStore(path()).getInt(QStringLiteral("k")), 1);
}

TEST_F(PreferenceStoreTest, AFileThatCanBeNeitherReadNorMovedAsideIsLeftAsItIsAndTheFailureRaised) {
    // The time-stamped name beside it would be too long for the file system, so the rename fails (as a lock
    // held by another program makes it fail), for root too.
    const QString blocked = dir.filePath(QString(230, u'p') + QStringLiteral(".json"));
    const QByteArray damaged = R"({"accounts": "[)";
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"damaged content",
         [&] {
             QFile file(blocked);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(damaged);
         }},
        {"not a file at all", [&] { ASSERT_TRUE(QDir().mkpath(blocked)); }},
    };
    for (const auto &[name, make] : cases) {
        SCOPED_TRACE(name);
        make();
        // The constructor throws at once rather than starting empty.
        EXPECT_THROW(PreferenceStore store(blocked), StorageError);
        // Every repository reaches the store through its access; none can write over the file.
        const SignatureRepository signatures([&] { return std::make_shared<PreferenceStore>(blocked); });
        EXPECT_THROW(signatures.save(QStringLiteral("a@example.org"), QStringLiteral("--")), StorageError);

        const QFileInfo left(blocked);
        ASSERT_TRUE(left.exists());
        if (left.isFile()) {
            QFile file(blocked);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), damaged);
        }
        // Only the blocked entry is in the folder: nothing was moved aside or written beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
        // One of these two calls removes the file and the other removes the folder, whichever case
        // was made.
        QFile::remove(blocked);
        QDir(blocked).removeRecursively();
    }
}

TEST_F(PreferenceStoreTest, AFailedWriteThrowsAndKeepsThePreviousContent) {
    // A plain file in place of the store's folder makes every write fail.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferenceStore store(dir.filePath(QStringLiteral("blocked/preferences.json")));
    EXPECT_THROW(store.setString(QStringLiteral("k"), QStringLiteral("v")), IoError);
    // The failed set leaves no value in memory either.
    EXPECT_FALSE(store.contains(QStringLiteral("k")));
}

TEST_F(PreferenceStoreTest, WritesAreOnDiskWhenTheCallReturns) {
    PreferenceStore store(path());
    store.setDouble(QStringLiteral("layout.listWidth"), 420.0);
    // The file is checked straight after the call without closing the store. The double keeps its
    // ".0", and the JSON is indented with ": ".
    EXPECT_TRUE(fileBytes().contains(R"("layout.listWidth": 420.0)")) << fileBytes().toStdString();
    // Neither group nor others may read the file.
    EXPECT_EQ(QFile(path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

}  // namespace
