/*
 * Exercises MailStore against real SQLite files in a temporary profile directory. The tests cover
 * file permissions and journal mode, recovery from a non-database file, refusal of a newer schema,
 * and migration of a first-version schema. They also cover delta application, paging order and
 * cursors, merged pages, bodies and attachments, and account removal in whole or in steps. Rows
 * are built with the shared summary() helper, where the fourth argument is a date in minutes. Most
 * tests release the store before running a raw integrity check on the file.
 */
#include "data/store/mail_store.h"

#include "core/errors/errors.h"
#include "store_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using qm::data::store::FlagChange;
using qm::data::store::FolderDelta;
using qm::data::store::FolderSyncState;
using qm::data::store::MailStore;
using qm::data::store::NewerStoreError;
using qm::data::store::QueuedAction;
using qm::data::store::StoredAttachment;
using qm::data::store::StoredBody;
using qm::domain::FolderRole;
using qm::domain::MailFolder;
using qm::domain::MailSummary;
using qm::test::store::integrity;
using qm::test::store::rawQuery;
using qm::test::store::summary;

namespace {

const QString ann = QStringLiteral("ann@example.org");
const QString bob = QStringLiteral("bob@example.com");
const QString inbox = QStringLiteral("INBOX");

// Reduces a page to its uids so order can be compared as a plain list.
QList<qint64> uidsOf(const QList<MailSummary> &list) {
    QList<qint64> out;
    for (const auto &s : list) {
        out.append(s.uid);
    }
    return out;
}

// Keys identify a row across accounts and folders, which uids alone cannot in merged or
// cross-account results.
QStringList keysOf(const QList<MailSummary> &list) {
    QStringList out;
    for (const auto &s : list) {
        out.append(s.key());
    }
    return out;
}

// Clears the current-user bits, leaving owner, group and other bits. Comparing against owner bits
// alone therefore also requires that group and other have no access.
QFileDevice::Permissions ownerBits(const QString &path) {
    return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

class MailStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("profile/store/mail.db")); }

    // Creates the parent directories first, because the store path sits two levels below the
    // temporary directory.
    void writeFile(const QByteArray &bytes) const {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Returns an empty array when the file cannot be opened, so a missing file and an unchanged
    // one are told apart.
    QByteArray fileHash() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                              : QByteArray();
    }

    // Writes a store file with raw SQL, as another version of the client would have left it.
    void writeRaw(const char *sql) const {
        // sqlite3_open does not create missing directories, so they are made first.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        // The error text is copied before sqlite3_free releases it. The assertion comes after
        // close, so a failing statement does not leave the handle open.
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message.toStdString();
    }

    // A folder synced with these summaries.
    void sync(MailStore &store, const QString &account, const QString &folder, const QList<MailSummary> &rows) {
        // Only uidValidity 7 and exists equal to the row count are set; the other state fields
        // keep their defaults.
        FolderDelta delta;
        delta.upserts = rows;
        delta.state.uidValidity = 7;
        delta.state.exists = quint32(rows.size());
        store.apply(account, folder, delta);
    }

    QTemporaryDir dir;
};

// The write-ahead log only exists after a write, hence the sync first.
TEST_F(MailStoreTest, FilesAreTheUsersOnly) {
    auto store = MailStore::open(path());
    sync(*store, ann, inbox, {summary(ann, inbox, 1, 0)});
    ASSERT_TRUE(QFile::exists(path() + QStringLiteral("-wal")));
    const auto file = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The store directory must be 0700 and each file below 0600, including the WAL and
    // shared-memory files SQLite creates.
    EXPECT_EQ(ownerBits(QFileInfo(path()).absolutePath()), file | QFileDevice::ExeOwner);
    for (const QString &name : {path(), path() + QStringLiteral("-wal"), path() + QStringLiteral("-shm")}) {
        EXPECT_EQ(ownerBits(name), file) << name.toStdString();
    }
    EXPECT_EQ(rawQuery(path(), "PRAGMA journal_mode"), QStringLiteral("wal"));
    // SQLite reports incremental auto-vacuum as 2.
    EXPECT_EQ(rawQuery(path(), "PRAGMA auto_vacuum"), QStringLiteral("2"));
}

TEST_F(MailStoreTest, GarbageIsMovedAsideAndANewStoreStarts) {
    // About 6.6 KB of text, so the file is clearly not an SQLite header.
    const QByteArray garbage = QByteArray("not a database at all ").repeated(300);
    writeFile(garbage);
    auto store = MailStore::open(path());
    sync(*store, ann, inbox, {summary(ann, inbox, 1, 0)});
    EXPECT_EQ(store->uids(ann, inbox), QList<quint32>{1});
    // The bad file is kept under a "mail.db.broken-" name, byte for byte, while a new store takes
    // its place.
    const QStringList aside =
        QDir(QFileInfo(path()).absolutePath()).entryList({QStringLiteral("mail.db.broken-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path()).absolutePath() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
}

TEST_F(MailStoreTest, ANewerStoreIsRefusedAndLeftAsItIs) {
    // user_version 99 is above any schema this store knows.
    writeRaw("CREATE TABLE future(x); INSERT INTO future VALUES(1); PRAGMA user_version = 99;");
    const QByteArray before = fileHash();
    EXPECT_THROW(MailStore::open(path()), NewerStoreError);
    // A refused open must not touch the file: same hash, and the foreign table still holds its
    // row.
    EXPECT_EQ(fileHash(), before);
    EXPECT_EQ(rawQuery(path(), "SELECT count(*) FROM future"), QStringLiteral("1"));
}

// This schema is version 1. Opening it must migrate it to version 3 and keep every row: folder
// state, summary, body and queued action.
TEST_F(MailStoreTest, AFirstVersionStoreIsMigratedWithItsRows) {
    // The first schema, as the first version wrote it, with one folder, a message, its body and a queued action.
    writeRaw(R"sql(
PRAGMA auto_vacuum = INCREMENTAL;
CREATE TABLE folders(id INTEGER PRIMARY KEY, account TEXT NOT NULL, path TEXT NOT NULL, name TEXT NOT NULL,
    role INTEGER NOT NULL, uidvalidity INTEGER, uidnext INTEGER, highestmodseq INTEGER, "exists" INTEGER,
    last_sync INTEGER, UNIQUE(account, path));
CREATE TABLE summaries(id INTEGER PRIMARY KEY, folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
    uid INTEGER NOT NULL, date INTEGER, from_name TEXT, from_address TEXT NOT NULL, subject TEXT NOT NULL,
    seen INTEGER NOT NULL, flagged INTEGER NOT NULL, has_attachments INTEGER NOT NULL, message_id TEXT,
    in_reply_to TEXT, refs TEXT, category INTEGER NOT NULL, modseq INTEGER NOT NULL DEFAULT 0,
    UNIQUE(folder_id, uid));
CREATE INDEX summaries_newest ON summaries(folder_id, date DESC, uid DESC);
CREATE TABLE bodies(id INTEGER PRIMARY KEY REFERENCES summaries(id) ON DELETE CASCADE, text TEXT NOT NULL,
    html BLOB, raw BLOB, size INTEGER NOT NULL);
CREATE TABLE queue(id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL, kind TEXT NOT NULL,
    folder TEXT NOT NULL, uids TEXT NOT NULL, target TEXT, created INTEGER NOT NULL);
INSERT INTO folders VALUES(1, 'ann@example.org', 'INBOX', 'Inbox', 0, 7, 43, 900, 1, 1772355600000);
INSERT INTO summaries VALUES(1, 1, 42, 1772355600000, 'Zed', 'zed@example.org', 'Lunch on Friday', 1, 0, 0,
    '<a@x>', NULL, '<r1@x> <r2@x>', 2, 880);
INSERT INTO bodies VALUES(1, 'bring the almanac', NULL, NULL, 17);
INSERT INTO queue VALUES(5, 'ann@example.org', 'move', 'INBOX', '42', 'Archive', 1772355600000);
PRAGMA user_version = 1;
)sql");
    auto store = MailStore::open(path());
    EXPECT_EQ(store->schemaVersion(), 3);

    const auto page = store->page(ann, inbox, 10);
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page[0].subject, QStringLiteral("Lunch on Friday"));
    // The old space-separated refs column comes back as a list of references.
    EXPECT_EQ(page[0].references, (QStringList{QStringLiteral("<r1@x>"), QStringLiteral("<r2@x>")}));
    // Stored category 2 reads back as newsletters.
    EXPECT_EQ(page[0].category, qm::domain::MailCategory::newsletters);
    EXPECT_TRUE(page[0].isSeen);
    const auto state = store->syncState(ann, inbox);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->uidNext, 43u);
    EXPECT_EQ(state->highestModSeq, 900u);
    EXPECT_EQ(store->body(ann, inbox, 42)->text, QStringLiteral("bring the almanac"));
    ASSERT_EQ(store->queued(ann).size(), 1);
    EXPECT_EQ(store->queued(ann)[0].target, QStringLiteral("Archive"));
    // Rows of the old version are in the new search index.
    EXPECT_EQ(uidsOf(store->search(QStringLiteral("almanac"), 10)), QList<qint64>{42});
    // Lower-case "zed" matches the sender name "Zed", so migration indexes names as well as
    // bodies.
    EXPECT_EQ(uidsOf(store->search(QStringLiteral("zed"), 10)), QList<qint64>{42});
    // Releasing the store first lets the raw integrity check open the file on its own.
    store.reset();
    EXPECT_EQ(integrity(path()), QStringLiteral("ok"));
}

TEST_F(MailStoreTest, ADeltaAppliesWithItsState) {
    auto store = MailStore::open(path());
    store->setFolders(ann, {{QStringLiteral("Inbox"), inbox, FolderRole::inbox}});
    sync(*store, ann, inbox, {summary(ann, inbox, 1, 0), summary(ann, inbox, 2, 1), summary(ann, inbox, 3, 2)});

    FolderDelta delta;
    // Removing a uid that was never stored is not an error.
    delta.vanished = {2, 99};  // 99 was never stored
    delta.flags = {FlagChange{1, true, true, 500}};
    delta.upserts = {summary(ann, inbox, 3, 2, QStringLiteral("Renamed")), summary(ann, inbox, 4, 3)};
    delta.state = FolderSyncState{7, 5, 510, 3, QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC)};
    store->apply(ann, inbox, delta);

    EXPECT_EQ(store->uids(ann, inbox), (QList<quint32>{1, 3, 4}));
    EXPECT_EQ(store->syncState(ann, inbox), delta.state);
    const auto rows = store->page(ann, inbox, 10);
    // Newest date first: uid 4 at minute 3, uid 3 at minute 2, uid 1 at minute 0.
    ASSERT_EQ(uidsOf(rows), (QList<qint64>{4, 3, 1}));
    EXPECT_EQ(rows[1].subject, QStringLiteral("Renamed"));
    EXPECT_TRUE(rows[2].isSeen && rows[2].isFlagged);
    EXPECT_EQ(store->folders(ann).at(0).folder.role, FolderRole::inbox);
    // The old subject left the index with the rename.
    EXPECT_TRUE(store->search(QStringLiteral("hello"), 10).size() == 2);
    EXPECT_EQ(uidsOf(store->search(QStringLiteral("renamed"), 10)), QList<qint64>{3});

    // A UIDVALIDITY change: every row goes, the new ones come in the same transaction.
    FolderDelta reset;
    // dropAll clears the folder before the upserts are applied, so only the fresh uid 1 remains
    // and the renamed row leaves the search index.
    reset.dropAll = true;
    reset.upserts = {summary(ann, inbox, 1, 9, QStringLiteral("Fresh"))};
    reset.state = FolderSyncState{8, 2, 0, 1, std::nullopt};
    store->apply(ann, inbox, reset);
    EXPECT_EQ(store->uids(ann, inbox), QList<quint32>{1});
    EXPECT_EQ(store->syncState(ann, inbox), reset.state);
    EXPECT_TRUE(store->search(QStringLiteral("renamed"), 10).isEmpty());

    // Local edits write through.
    store->setFlags(ann, inbox, {FlagChange{1, true, false, 0}});
    EXPECT_TRUE(store->page(ann, inbox, 1).at(0).isSeen);
    store->removeUids(ann, inbox, {1});
    EXPECT_TRUE(store->uids(ann, inbox).isEmpty());
    store.reset();
    EXPECT_EQ(integrity(path()), QStringLiteral("ok"));
}

// Order is date descending, then uid descending on ties, then rows without a date last in uid
// descending order. So the tie at minute 5 gives 12, 11, 10, and the dateless 8 and 7 end the
// list.
TEST_F(MailStoreTest, PagesWalkEveryRowOnceNewestFirst) {
    auto store = MailStore::open(path());
    // Ties on the date, rows without a date, uids out of date order.
    const QList<MailSummary> rows{summary(ann, inbox, 10, 5), summary(ann, inbox, 11, 5), summary(ann, inbox, 12, 5),
                                  summary(ann, inbox, 3, 9),  summary(ann, inbox, 4, 1),  summary(ann, inbox, 7, {}),
                                  summary(ann, inbox, 8, {})};
    sync(*store, ann, inbox, rows);
    const QList<qint64> expected{3, 12, 11, 10, 4, 8, 7};
    EXPECT_EQ(uidsOf(store->page(ann, inbox, 100)), expected);

    // Page sizes 1 to 3 split the tie group at different points. Each pageAfter cursor is the
    // previous page's last row, and the walk must neither skip nor repeat a row.
    for (int size : {1, 2, 3}) {
        QList<qint64> walked;
        auto part = store->page(ann, inbox, size);
        while (!part.isEmpty()) {
            walked += uidsOf(part);
            part = store->pageAfter(ann, inbox, size, part.last());
        }
        EXPECT_EQ(walked, expected) << "page size " << size;
    }
    // Strictly older than a time: the three rows at minute 5 are not.
    EXPECT_EQ(uidsOf(store->page(ann, inbox, 10, rows[0].date)), (QList<qint64>{4, 8, 7}));
    // An unknown folder yields an empty page, not an error.
    EXPECT_TRUE(store->page(ann, QStringLiteral("Nowhere"), 10).isEmpty());
}

TEST_F(MailStoreTest, TheUnifiedPageMergesFolders) {
    auto store = MailStore::open(path());
    QList<MailSummary> all;
    for (const auto &[account, minutes] :
         {std::pair(ann, QList<qint64>{1, 4, 6, 9}), std::pair(bob, QList<qint64>{2, 3, 7, 8, 10})}) {
        QList<MailSummary> rows;
        for (qint64 minute : minutes) {
            rows.append(summary(account, inbox, minute, minute));
        }
        sync(*store, account, inbox, rows);
        all += rows;
    }
    // Expected order is all nine rows by date descending. With limit 4 that is bob 10, ann 9, bob
    // 8 and bob 7.
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return *a.date > *b.date; });
    // A folder with no rows adds nothing to the merged page.
    const QList<std::pair<QString, QString>> folders{{ann, inbox}, {bob, inbox}, {bob, QStringLiteral("Absent")}};
    for (int limit : {1, 4, 20}) {
        EXPECT_EQ(keysOf(store->mergedPage(folders, limit)), keysOf(all.mid(0, limit))) << "limit " << limit;
    }
}

TEST_F(MailStoreTest, BodiesAttachmentsAndFreeingSpace) {
    auto store = MailStore::open(path());
    sync(*store, ann, inbox, {summary(ann, inbox, 1, 0, QStringLiteral("Minutes")), summary(ann, inbox, 2, 1)});
    const StoredBody body{QStringLiteral("the quarterly figures ") + QString::number(1234567).repeated(3000),
                          QStringLiteral("<p>the <b>quarterly</b> figures</p>").repeated(200),
                          QByteArray("Subject: Minutes\r\n\r\n").repeated(50)};
    store->putBody(ann, inbox, 1, body);
    const QList<StoredAttachment> files{
        {QStringLiteral("2"), QStringLiteral("budget.xlsx"), QStringLiteral("application/vnd.ms-excel"), 1234}};
    store->putAttachments(ann, inbox, 1, files);
    // uid 77 has no summary, so its body is dropped and body() returns nothing for it.
    store->putBody(ann, inbox, 77, body);  // vanished meanwhile: ignored

    const auto read = store->body(ann, inbox, 1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, body.text);
    EXPECT_EQ(read->html, body.html);
    EXPECT_EQ(read->raw, body.raw);
    EXPECT_FALSE(store->body(ann, inbox, 2));
    EXPECT_FALSE(store->body(ann, inbox, 77));
    EXPECT_EQ(store->attachments(ann, inbox, 1), files);
    EXPECT_EQ(uidsOf(store->search(QStringLiteral("quarterly"), 10)), QList<qint64>{1});

    // clearBodies returns a positive count when bodies existed. It removes body text from the
    // index, yet the subject and attachment names stay searchable.
    EXPECT_GT(store->clearBodies(), 0);
    EXPECT_FALSE(store->body(ann, inbox, 1));
    EXPECT_EQ(store->uids(ann, inbox), (QList<quint32>{1, 2}));
    EXPECT_TRUE(store->search(QStringLiteral("quarterly"), 10).isEmpty());
    EXPECT_EQ(uidsOf(store->search(QStringLiteral("budget"), 10)), QList<qint64>{1});
    EXPECT_EQ(uidsOf(store->search(QStringLiteral("minutes"), 10)), QList<qint64>{1});

    // A removed message takes its body and attachments along.
    store->putBody(ann, inbox, 1, body);
    store->removeUids(ann, inbox, {1});
    EXPECT_TRUE(store->attachments(ann, inbox, 1).isEmpty());
    // The re-added body goes with its message when the uid is removed.
    EXPECT_EQ(rawQuery(path(), "SELECT count(*) FROM bodies"), QStringLiteral("0"));
    store.reset();
    EXPECT_EQ(integrity(path()), QStringLiteral("ok"));
}

TEST_F(MailStoreTest, FoldersAndAccountsLeaveWithTheirRows) {
    auto store = MailStore::open(path());
    const QString archive = QStringLiteral("Archive");
    store->setFolders(ann,
                      {{QStringLiteral("Inbox"), inbox, FolderRole::inbox}, {archive, archive, FolderRole::archive}});
    sync(*store, ann, inbox, {summary(ann, inbox, 1, 0, QStringLiteral("alpha"))});
    sync(*store, ann, archive, {summary(ann, archive, 1, 0, QStringLiteral("beta"))});
    sync(*store, bob, inbox, {summary(bob, inbox, 1, 0, QStringLiteral("alpha"))});
    store->putBody(ann, inbox, 1, StoredBody{QStringLiteral("secret words"), {}, {}});
    store->enqueue(QueuedAction{0, ann, QStringLiteral("seen"), inbox, {1}, {}});
    store->enqueue(QueuedAction{0, bob, QStringLiteral("seen"), inbox, {1}, {}});

    // The server no longer lists Archive.
    store->setFolders(ann, {{QStringLiteral("Inbox"), inbox, FolderRole::inbox}});
    ASSERT_EQ(store->folders(ann).size(), 1);
    EXPECT_TRUE(store->search(QStringLiteral("beta"), 10).isEmpty());
    EXPECT_EQ(store->uids(ann, inbox), QList<quint32>{1});

    store->removeAccount(ann);
    EXPECT_TRUE(store->folders(ann).isEmpty());
    EXPECT_TRUE(store->queued(ann).isEmpty());
    EXPECT_TRUE(store->search(QStringLiteral("secret"), 10).isEmpty());
    // Only ann's rows, body and queue leave. bob's row of the same subject remains, keyed as
    // account, folder and uid joined by bars.
    EXPECT_EQ(keysOf(store->search(QStringLiteral("alpha"), 10)), QStringList{bob + QStringLiteral("|INBOX|1")});
    EXPECT_EQ(store->queued(bob).size(), 1);
    EXPECT_EQ(rawQuery(path(), "SELECT count(*) FROM summaries"), QStringLiteral("1"));

    // The last account: the indexes are emptied whole, and work on for the next sign-in.
    store->putBody(bob, inbox, 1, StoredBody{QStringLiteral("gamma"), {}, {}});
    // With no account left the indexes are emptied whole. The sync after it shows they still
    // accept new rows.
    store->removeAccount(bob);
    EXPECT_TRUE(store->search(QStringLiteral("alpha"), 10).isEmpty());
    EXPECT_EQ(rawQuery(path(), "SELECT count(*) FROM bodies"), QStringLiteral("0"));
    sync(*store, bob, inbox, {summary(bob, inbox, 2, 0, QStringLiteral("delta"))});
    store->putBody(bob, inbox, 2, StoredBody{QStringLiteral("gamma"), {}, {}});
    EXPECT_EQ(uidsOf(store->search(QStringLiteral("delta gamma"), 10)), QList<qint64>{2});
    store.reset();
    EXPECT_EQ(integrity(path()), QStringLiteral("ok"));

    // remove leaves no file at all in the store directory, including the WAL and shared-memory
    // files.
    MailStore::remove(path());
    EXPECT_TRUE(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files).isEmpty());
}

TEST_F(MailStoreTest, AnAccountLeavesInSteps) {
    auto store = MailStore::open(path());
    QList<MailSummary> rows;
    for (qint64 uid = 1; uid <= 5; ++uid) {
        rows.append(summary(ann, inbox, uid, uid, QStringLiteral("alpha")));
    }
    sync(*store, ann, inbox, rows);
    sync(*store, bob, inbox, {summary(bob, inbox, 1, 0, QStringLiteral("alpha"))});
    store->putBody(ann, inbox, 5, StoredBody{QStringLiteral("secret"), {}, {}});
    store->enqueue(QueuedAction{0, ann, QStringLiteral("seen"), inbox, {1}, {}});

    QList<qsizetype> left;
    // Each step removes up to two rows and reports whether more remain. Five rows give 3, then 1,
    // and the third step removes the last row, the folder and the queue and returns false.
    while (store->removeAccountPart(ann, 2)) {
        left.append(store->uids(ann, inbox).size());
        EXPECT_EQ(store->queued(ann).size(), 1);  // until the last step
    }
    EXPECT_EQ(left, (QList<qsizetype>{3, 1}));
    EXPECT_TRUE(store->folders(ann).isEmpty());
    EXPECT_TRUE(store->queued(ann).isEmpty());
    EXPECT_TRUE(store->search(QStringLiteral("secret"), 10).isEmpty());
    // The remaining "alpha" hit is bob's row.
    EXPECT_EQ(store->search(QStringLiteral("alpha"), 10).size(), 1);
    store.reset();
    EXPECT_EQ(integrity(path()), QStringLiteral("ok"));
}

TEST_F(MailStoreTest, QueuedActionsKeepTheirOrder) {
    // The id 0 in each action is not kept; enqueue returns the id it assigns.
    const QList<QueuedAction> actions{{0, ann, QStringLiteral("move"), inbox, {5, 3, 9}, QStringLiteral("Archive")},
                                      {0, ann, QStringLiteral("flag"), QStringLiteral("Archive"), {5}, {}},
                                      {0, ann, QStringLiteral("delete"), inbox, {}, {}}};
    QList<qint64> ids;
    {
        auto store = MailStore::open(path());
        for (const auto &action : actions) {
            ids.append(store->enqueue(action));
        }
    }
    auto store = MailStore::open(path());  // survives a restart
    auto queued = store->queued(ann);
    ASSERT_EQ(queued.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queued[i].kind, actions[i].kind);
        EXPECT_EQ(queued[i].uids, actions[i].uids);
        EXPECT_EQ(queued[i].target, actions[i].target);
        EXPECT_EQ(queued[i].folderPath, actions[i].folderPath);
    }
    // Ids grow in enqueue order, which is the order queued() returns.
    EXPECT_LT(queued[0].id, queued[1].id);
    // dequeue removes one action by id; the others keep their order.
    store->dequeue(ids[1]);
    queued = store->queued(ann);
    EXPECT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[1].kind, QStringLiteral("delete"));
}

}  // namespace
