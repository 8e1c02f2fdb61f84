/*
 * Keeps the local mail cache in one SQLite file: folders with their sync state, message summaries,
 * bodies, attachment lists, a full-text index and a queue of pending actions. Opening prepares
 * owner-only files, moves aside a file that is not ours, refuses a newer schema, then migrates.
 * Every write that changes indexed text takes the row out of the search index first and puts it
 * back afterwards, because the index reads its text through a view. Multi-row changes run inside
 * one transaction, and account removal and body clearing then give the freed pages back to the
 * file system.
 */
#include "data/store/mail_store.h"

#include "data/store/schema.h"
#include "data/store/search_text.h"
#include "data/store/sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace qm::data::store {

using domain::MailSummary;

namespace {

// Files get owner read and write only; folders also get execute, which a directory needs before it
// can be entered.
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder = ownerOnlyFile | QFileDevice::ExeOwner;

// The suffixes of the WAL, shared-memory and rollback-journal files that SQLite keeps next to the
// database; every move and removal treats them together with the main file.
const QStringList companions{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

void prepareFiles(const QString &path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw core::StorageError(QStringLiteral("Mail store: cannot make its folder"));
    }
    // Permissions are set again even when the folder already existed.
    QFile::setPermissions(folder, ownerOnlyFolder);
    // Created with the final permissions before SQLite opens it: SQLite gives -wal and -shm the same.
    QFile file(path);
    // NewOnly with permissions creates the file with owner-only rights from the start; an existing
    // file is left alone here and only has its rights set below.
    if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnlyFile)) {
        throw core::StorageError(QStringLiteral("Mail store: cannot create its file"));
    }
    file.close();
    QFile::setPermissions(path, ownerOnlyFile);
}

// The rename keeps a damaged file for inspection. Where it fails, the file is deleted so that a
// fresh database can still open.
void moveAside(const QString &path) {
    const QString aside =
        path + QStringLiteral(".broken-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    if (!QFile::rename(path, aside)) {
        QFile::remove(path);
    }
    for (const QString &suffix : companions) {
        // Companion files move to the same stamped name as the main file.
        if (QFile::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix)) {
            QFile::remove(path + suffix);
        }
    }
}

// The file holds something SQLite does not read as a database, or a database that is not one of ours.
bool isForeign(sql::Database &db) {
    sqlite3_stmt *statement = nullptr;
    // Counting the schema forces SQLite to read the file's header and schema pages, which is where
    // a foreign file shows itself.
    int rc = sqlite3_prepare_v2(db.handle(), "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr);
    qint64 tables = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        tables = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
        // When prepare succeeded, finalize returns the step's error, so rc ends up as the first
        // failure either way.
        rc = sqlite3_finalize(statement);
    }
    // Extended result codes carry the primary code in their low byte.
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        return true;
    }
    // Any other error, such as a locked or unreadable file, is thrown rather than treated as
    // foreign, so a good database is never moved aside for a passing problem.
    sql::check(rc, db.handle(), "read the schema");
    // Tables with user_version 0 mean a database never migrated by this code. An empty file has no
    // tables and is simply used.
    return tables > 0 && db.scalar("PRAGMA user_version") == 0;
}

std::unique_ptr<sql::Database> openDatabase(const QString &path) {
    prepareFiles(path);
    auto db = std::make_unique<sql::Database>(path);
    if (isForeign(*db)) {
        // The connection is closed before the files are renamed.
        db.reset();
        moveAside(path);
        prepareFiles(path);
        db = std::make_unique<sql::Database>(path);
    }
    // Before the first write: even switching to WAL rewrites the header of a newer client's file.
    refuseNewer(*db);
    // The tokenizer is registered on this connection before migrate() and every later statement.
    registerFoldTokenizer(db->handle());
    // Only a file without tables can still change its vacuum mode: "Free up space" must shrink the file.
    if (db->scalar("SELECT count(*) FROM sqlite_master") == 0) {
        // SQLite accepts a change of auto_vacuum only before the first table exists, and
        // incremental mode is what lets reclaimSpace() shrink the file.
        db->exec("PRAGMA auto_vacuum = INCREMENTAL");
    }
    db->exec(
        "PRAGMA journal_mode = WAL;"
        "PRAGMA synchronous = NORMAL;"
        "PRAGMA foreign_keys = ON;"
        "PRAGMA secure_delete = ON;");
    migrate(*db);
    return db;
}

// Example: uids 3, 9 and 12 become "3,9,12" for the queue's text column.
QString joinUids(const QList<quint32> &uids) {
    QStringList parts;
    parts.reserve(uids.size());
    for (quint32 uid : uids) {
        parts.append(QString::number(uid));
    }
    return parts.join(QLatin1Char(','));
}

QList<quint32> splitUids(const QString &text) {
    QList<quint32> uids;
    // Empty parts are skipped, so an empty text gives no uids. A part that is not a number becomes
    // 0.
    for (const auto &part : QStringView(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        uids.append(part.toUInt());
    }
    return uids;
}

// An invalid date is stored and compared like a missing one.
std::optional<qint64> msecs(const std::optional<QDateTime> &date) {
    if (!date || !date->isValid()) {
        return std::nullopt;
    }
    return date->toMSecsSinceEpoch();
}

void bindOptional(sql::Statement &statement, int index, std::optional<qint64> value) {
    if (value) {
        statement.bind(index, *value);
    } else {
        statement.bindNull(index);
    }
}

// Keeps SQL NULL apart from an empty text.
std::optional<QString> optionalText(const sql::Statement &row, int column) {
    if (row.isNull(column)) {
        return std::nullopt;
    }
    return row.text(column);
}

// The summary columns every read selects, in this order, from a table aliased s.
#define QM_SUMMARY_COLUMNS                                                                          \
    "s.uid, s.date, s.from_name, s.from_address, s.subject, s.seen, s.flagged, s.has_attachments, " \
    "s.message_id, s.in_reply_to, s.refs, s.category"
// The number of columns in QM_SUMMARY_COLUMNS; search() reads the folder's account and path at
// this index and the next.
constexpr int summaryColumns = 12;

MailSummary readSummary(const sql::Statement &row, const QString &account, const QString &folderPath) {
    MailSummary s;
    // Columns are read by position, so this order has to match QM_SUMMARY_COLUMNS.
    s.uid = row.integer(0);
    if (!row.isNull(1)) {
        s.date = QDateTime::fromMSecsSinceEpoch(row.integer(1), Qt::UTC);
    }
    s.from.name = optionalText(row, 2);
    s.from.email = row.text(3);
    s.subject = row.text(4);
    s.isSeen = row.integer(5) != 0;
    s.isFlagged = row.integer(6) != 0;
    s.hasAttachments = row.integer(7) != 0;
    s.messageId = optionalText(row, 8);
    s.inReplyTo = optionalText(row, 9);
    const QString refs = row.text(10);
    if (!refs.isEmpty()) {
        // References are stored as one space-separated text; an empty or NULL column leaves the
        // list empty.
        s.references = refs.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    // A stored value outside 0..2 is clamped to the nearest category instead of making an invalid
    // enum.
    s.category = domain::MailCategory(std::clamp<qint64>(row.integer(11), 0, 2));
    s.accountEmail = account;
    s.folderPath = folderPath;
    return s;
}

// Newest first, rows without a date last; ties by uid, then by folder so that a merge is stable.
bool isNewer(const MailSummary &a, const MailSummary &b) {
    // This comparator must order rows the way readPage does (date DESC, uid DESC, undated last),
    // or std::merge in mergedPage would mix them wrongly.
    const auto da = msecs(a.date);
    const auto db = msecs(b.date);
    if (da.has_value() != db.has_value()) {
        // A dated row comes before an undated one.
        return da.has_value();
    }
    if (da && *da != *db) {
        return *da > *db;
    }
    if (a.uid != b.uid) {
        return a.uid > b.uid;
    }
    // The account and folder tie-break orders two rows from different folders that share date and
    // uid, which keeps the merge's result deterministic.
    return std::pair(a.accountEmail, a.folderPath) < std::pair(b.accountEmail, b.folderPath);
}

QByteArray packed(const QByteArray &bytes) {
    // Empty stays empty both ways, so an empty body never turns into compressed header bytes.
    return bytes.isEmpty() ? QByteArray() : qCompress(bytes);
}

QByteArray unpacked(const QByteArray &bytes) {
    return bytes.isEmpty() ? QByteArray() : qUncompress(bytes);
}

}  // namespace

std::unique_ptr<MailStore> MailStore::open(const QString &path) {
    // Any error in openDatabase propagates, and no MailStore is made.
    return std::unique_ptr<MailStore>(new MailStore(openDatabase(path)));
}

void MailStore::remove(const QString &path) {
    // Deleting files that are absent is harmless, so this also works on a store that was never
    // opened.
    QFile::remove(path);
    for (const QString &suffix : companions) {
        QFile::remove(path + suffix);
    }
}

MailStore::MailStore(std::unique_ptr<sql::Database> db) : m_db(std::move(db)) {}

MailStore::~MailStore() = default;

int MailStore::schemaVersion() const {
    // user_version is the schema version that migrate() maintains.
    return int(m_db->scalar("PRAGMA user_version"));
}

std::optional<qint64> MailStore::folderId(const QString &account, const QString &folderPath) const {
    auto q = m_db->cached("SELECT id FROM folders WHERE account = ?1 AND path = ?2");
    q->bind(1, account).bind(2, folderPath);
    if (!q->step()) {
        return std::nullopt;
    }
    return q->integer(0);
}

qint64 MailStore::ensureFolder(const QString &account, const QString &folderPath) {
    if (auto id = folderId(account, folderPath)) {
        return *id;
    }
    // A folder met before it was listed gets its path as its name and the role other; setFolders
    // later replaces both.
    auto q = m_db->cached("INSERT INTO folders(account, path, name, role) VALUES(?1, ?2, ?2, ?3)");
    q->bind(1, account).bind(2, folderPath).bind(3, qint64(domain::FolderRole::other));
    q->run();
    // This is the id of the row just inserted, since the folderId check above shows the row is
    // new.
    return sqlite3_last_insert_rowid(m_db->handle());
}

std::optional<qint64> MailStore::summaryId(qint64 folderId, quint32 uid) const {
    auto q = m_db->cached("SELECT id FROM summaries WHERE folder_id = ?1 AND uid = ?2");
    q->bind(1, folderId).bind(2, qint64(uid));
    if (!q->step()) {
        return std::nullopt;
    }
    return q->integer(0);
}

// The index reads the text through the view, so a row leaves the index before its text changes and comes back
// after: the tokens removed are exactly the ones added.
void MailStore::index(qint64 summaryId) {
    auto q = m_db->cached(
        "INSERT INTO search(rowid, subject, people, body, attachments) "
        "SELECT id, subject, people, body, attachments FROM search_source WHERE id = ?1");
    q->bind(1, summaryId).run();
}

void MailStore::unindex(qint64 summaryId) {
    auto q = m_db->cached("DELETE FROM search WHERE rowid = ?1");
    q->bind(1, summaryId).run();
}

void MailStore::upsert(qint64 folderId, const MailSummary &summary) {
    std::optional<qint64> existing;
    bool textChanged = true;
    {
        auto q = m_db->cached(
            "SELECT id, subject, from_name, from_address FROM summaries WHERE folder_id = ?1 AND uid = ?2");
        q->bind(1, folderId).bind(2, summary.uid);
        if (q->step()) {
            existing = q->integer(0);
            // Only these columns of the search text come from the summary, so a flag or date
            // change alone leaves the index untouched.
            textChanged = q->text(1) != summary.subject || optionalText(*q, 2) != summary.from.name ||
                          q->text(3) != summary.from.email;
        }
    }
    // The old row leaves the index while its old text is still in place.
    if (existing && textChanged) {
        unindex(*existing);
    }
    auto q = m_db->cached(
        "INSERT INTO summaries(folder_id, uid, date, from_name, from_address, subject, seen, flagged, "
        "has_attachments, message_id, in_reply_to, refs, category) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
        "ON CONFLICT(folder_id, uid) DO UPDATE SET date = excluded.date, from_name = excluded.from_name, "
        "from_address = excluded.from_address, subject = excluded.subject, seen = excluded.seen, "
        "flagged = excluded.flagged, has_attachments = excluded.has_attachments, "
        "message_id = excluded.message_id, in_reply_to = excluded.in_reply_to, refs = excluded.refs, "
        "category = excluded.category");
    q->bind(1, folderId).bind(2, summary.uid);
    bindOptional(*q, 3, msecs(summary.date));
    q->bind(4, summary.from.name).bind(5, summary.from.email).bind(6, summary.subject);
    q->bind(7, qint64(summary.isSeen)).bind(8, qint64(summary.isFlagged)).bind(9, qint64(summary.hasAttachments));
    q->bind(10, summary.messageId).bind(11, summary.inReplyTo);
    if (summary.references.isEmpty()) {
        q->bindNull(12);
    } else {
        q->bind(12, summary.references.join(QLatin1Char(' ')));
    }
    q->bind(13, qint64(summary.category));
    q->run();
    // After an ON CONFLICT update, last_insert_rowid is not the row's id, so it is used only for a
    // true insert.
    if (!existing) {
        index(sqlite3_last_insert_rowid(m_db->handle()));
    } else if (textChanged) {
        index(*existing);
    }
}

void MailStore::removeRows(qint64 folderId, const QList<quint32> &uids) {
    for (quint32 uid : uids) {
        // Unknown uids are skipped. Each row leaves the index before it is deleted, while the view
        // can still read its text.
        if (auto id = summaryId(folderId, uid)) {
            unindex(*id);
            auto q = m_db->cached("DELETE FROM summaries WHERE id = ?1");
            q->bind(1, *id).run();
        }
    }
}

void MailStore::dropFolderRows(qint64 folderId) {
    {
        // Index entries go first, while the summaries they name still exist.
        auto q = m_db->cached("DELETE FROM search WHERE rowid IN (SELECT id FROM summaries WHERE folder_id = ?1)");
        q->bind(1, folderId).run();
    }
    auto q = m_db->cached("DELETE FROM summaries WHERE folder_id = ?1");
    q->bind(1, folderId).run();
}

void MailStore::setFolders(const QString &account, const QList<domain::MailFolder> &folders) {
    // The folder list replaces the stored one in a single transaction. An empty list removes every
    // folder of the account along with its mail.
    sql::Transaction transaction(*m_db);
    QSet<QString> listed;
    for (const auto &folder : folders) {
        listed.insert(folder.path);
        // Re-listing a folder keeps its id, sync state and mail, and updates only its name and
        // role.
        auto q = m_db->cached(
            "INSERT INTO folders(account, path, name, role) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(account, path) DO UPDATE SET name = excluded.name, role = excluded.role");
        q->bind(1, account).bind(2, folder.path).bind(3, folder.name).bind(4, qint64(folder.role));
        q->run();
    }
    QList<qint64> gone;
    {
        auto q = m_db->cached("SELECT id, path FROM folders WHERE account = ?1");
        q->bind(1, account);
        while (q->step()) {
            if (!listed.contains(q->text(1))) {
                gone.append(q->integer(0));
            }
        }
    }
    // Folders missing from the new list lose their indexed rows and summaries first, then the
    // folder row itself.
    for (qint64 id : gone) {
        dropFolderRows(id);
        auto q = m_db->cached("DELETE FROM folders WHERE id = ?1");
        q->bind(1, id).run();
    }
    transaction.commit();
}

QList<StoredFolder> MailStore::folders(const QString &account) const {
    auto q = m_db->cached(
        "SELECT path, name, role, uidvalidity, uidnext, highestmodseq, \"exists\", last_sync FROM folders "
        "WHERE account = ?1 ORDER BY role, path");
    q->bind(1, account);
    QList<StoredFolder> out;
    while (q->step()) {
        StoredFolder stored;
        stored.account = account;
        stored.folder.path = q->text(0);
        stored.folder.name = q->text(1);
        stored.folder.role =
            domain::FolderRole(std::clamp<qint64>(q->integer(2), 0, qint64(domain::FolderRole::other)));
        // Sync state exists only once uidvalidity is set, and apply() is what sets it.
        if (!q->isNull(3)) {
            FolderSyncState state;
            state.uidValidity = quint32(q->integer(3));
            state.uidNext = quint32(q->integer(4));
            state.highestModSeq = quint64(q->integer(5));
            state.exists = quint32(q->integer(6));
            if (!q->isNull(7)) {
                state.lastSync = QDateTime::fromMSecsSinceEpoch(q->integer(7), Qt::UTC);
            }
            stored.sync = state;
        }
        out.append(stored);
    }
    return out;
}

std::optional<FolderSyncState> MailStore::syncState(const QString &account, const QString &folderPath) const {
    // Reads every folder of the account and picks the matching path; none is returned for an
    // unknown path and also for a folder not yet synced.
    for (const StoredFolder &stored : folders(account)) {
        if (stored.folder.path == folderPath) {
            return stored.sync;
        }
    }
    return std::nullopt;
}

QList<quint32> MailStore::uids(const QString &account, const QString &folderPath) const {
    QList<quint32> out;
    const auto id = folderId(account, folderPath);
    if (!id) {
        return out;
    }
    auto q = m_db->cached("SELECT uid FROM summaries WHERE folder_id = ?1 ORDER BY uid");
    q->bind(1, *id);
    while (q->step()) {
        out.append(quint32(q->integer(0)));
    }
    return out;
}

void MailStore::apply(const QString &account, const QString &folderPath, const FolderDelta &delta) {
    // Every step of the delta commits together or not at all. The order matters: dropAll clears
    // the folder first, vanished uids go next, then upserts, then flag changes, so an upsert
    // inside the same delta survives dropAll.
    sql::Transaction transaction(*m_db);
    const qint64 id = ensureFolder(account, folderPath);
    if (delta.dropAll) {
        dropFolderRows(id);
    }
    removeRows(id, delta.vanished);
    for (const auto &summary : delta.upserts) {
        upsert(id, summary);
    }
    for (const auto &change : delta.flags) {
        auto q = m_db->cached(
            "UPDATE summaries SET seen = ?3, flagged = ?4, modseq = max(modseq, ?5) WHERE folder_id = ?1 AND uid = ?2");
        q->bind(1, id).bind(2, qint64(change.uid)).bind(3, qint64(change.seen)).bind(4, qint64(change.flagged));
        q->bind(5, qint64(change.modSeq)).run();
    }
    // The folder's sync state is written last, so the stored state never runs ahead of the rows it
    // describes.
    auto q = m_db->cached(
        "UPDATE folders SET uidvalidity = ?2, uidnext = ?3, highestmodseq = ?4, \"exists\" = ?5, last_sync = ?6 "
        "WHERE id = ?1");
    q->bind(1, id).bind(2, qint64(delta.state.uidValidity)).bind(3, qint64(delta.state.uidNext));
    q->bind(4, qint64(delta.state.highestModSeq)).bind(5, qint64(delta.state.exists));
    bindOptional(*q, 6, msecs(delta.state.lastSync));
    q->run();
    transaction.commit();
}

void MailStore::setFlags(const QString &account, const QString &folderPath, const QList<FlagChange> &changes) {
    const auto id = folderId(account, folderPath);
    // An unknown folder is ignored; uids with no stored row update nothing.
    if (!id) {
        return;
    }
    sql::Transaction transaction(*m_db);
    for (const auto &change : changes) {
        auto q = m_db->cached(
            "UPDATE summaries SET seen = ?3, flagged = ?4, modseq = max(modseq, ?5) WHERE folder_id = ?1 AND uid = ?2");
        q->bind(1, *id).bind(2, qint64(change.uid)).bind(3, qint64(change.seen)).bind(4, qint64(change.flagged));
        q->bind(5, qint64(change.modSeq)).run();
    }
    transaction.commit();
}

void MailStore::removeUids(const QString &account, const QString &folderPath, const QList<quint32> &uids) {
    const auto id = folderId(account, folderPath);
    if (!id) {
        return;
    }
    sql::Transaction transaction(*m_db);
    removeRows(*id, uids);
    transaction.commit();
}

namespace {

// Reads a page of one folder. With a cursor, rows strictly after it in the order (date DESC, uid DESC, no date
// last); each part is a range of the (folder, date, uid) index, never a sort.
QList<MailSummary> readPage(sql::Database &db, qint64 folderId, const QString &account, const QString &folderPath,
                            int limit, std::optional<std::pair<std::optional<qint64>, qint64>> cursor) {
    QList<MailSummary> out;
    // A limit of zero or less returns nothing without a query.
    if (limit <= 0) {
        return out;
    }
    auto collect = [&](sql::Statement &q) {
        while (q.step()) {
            out.append(readSummary(q, account, folderPath));
        }
    };
    // Without a cursor, ORDER BY date DESC already puts NULL dates last, since SQLite sorts NULL
    // below every value.
    if (!cursor) {
        auto q = db.cached("SELECT " QM_SUMMARY_COLUMNS
                           " FROM summaries s WHERE folder_id = ?1 ORDER BY date DESC, uid DESC LIMIT ?2");
        q->bind(1, folderId).bind(2, limit);
        collect(*q);
        return out;
    }
    const auto &[date, uid] = *cursor;
    if (date) {
        // A row value comparison with a NULL date is not true, so undated rows never come from
        // this query; the second query adds them.
        auto q = db.cached("SELECT " QM_SUMMARY_COLUMNS
                           " FROM summaries s WHERE folder_id = ?1 AND (date, uid) < (?2, ?3) "
                           "ORDER BY date DESC, uid DESC LIMIT ?4");
        q->bind(1, folderId).bind(2, *date).bind(3, uid).bind(4, limit);
        collect(*q);
    }
    if (out.size() < limit) {
        auto q = db.cached("SELECT " QM_SUMMARY_COLUMNS
                           " FROM summaries s WHERE folder_id = ?1 AND date IS NULL AND uid < ?2 "
                           "ORDER BY uid DESC LIMIT ?3");
        // After a dated cursor, all undated rows follow it, so the uid bound is the maximum. After
        // an undated cursor only undated rows with a smaller uid remain. Example: limit 50, cursor
        // (t, 7), 30 dated rows found: up to 20 undated rows are added.
        q->bind(1, folderId).bind(2, date ? std::numeric_limits<qint64>::max() : uid).bind(3, limit - out.size());
        collect(*q);
    }
    return out;
}

}  // namespace

QList<MailSummary> MailStore::page(const QString &account, const QString &folderPath, int limit,
                                   std::optional<QDateTime> before) const {
    const auto id = folderId(account, folderPath);
    if (!id) {
        return {};
    }
    std::optional<std::pair<std::optional<qint64>, qint64>> cursor;
    if (before) {
        // Strictly older than the time: no uid is below the smallest.
        cursor = std::pair(msecs(before), std::numeric_limits<qint64>::min());
        // A before time that is invalid gives no cursor date, and the page is then empty.
        if (!cursor->first) {
            return {};
        }
    }
    return readPage(*m_db, *id, account, folderPath, limit, cursor);
}

QList<MailSummary> MailStore::pageAfter(const QString &account, const QString &folderPath, int limit,
                                        const MailSummary &last) const {
    const auto id = folderId(account, folderPath);
    if (!id) {
        return {};
    }
    // A last row without a date continues among the undated rows only, by uid.
    return readPage(*m_db, *id, account, folderPath, limit, std::pair(msecs(last.date), last.uid));
}

QList<MailSummary> MailStore::mergedPage(const QList<std::pair<QString, QString>> &folders, int limit) const {
    QList<MailSummary> merged;
    for (const auto &[account, path] : folders) {
        // Each folder adds its newest limit rows, which is enough, since the merged page keeps
        // only the newest limit overall.
        QList<MailSummary> part = page(account, path, limit);
        QList<MailSummary> next;
        next.reserve(std::min<qsizetype>(merged.size() + part.size(), limit));
        // Trace with limit 3, using dates: merged [10, 8, 5] and part [9, 4] give [10, 9, 8, 5,
        // 4], which is cut to [10, 9, 8].
        std::merge(merged.begin(), merged.end(), part.begin(), part.end(), std::back_inserter(next), &isNewer);
        if (next.size() > limit) {
            next.resize(limit);
        }
        merged = std::move(next);
    }
    return merged;
}

void MailStore::putBody(const QString &account, const QString &folderPath, quint32 uid, const StoredBody &body) {
    putBodies(account, folderPath, {{uid, body}});
}

void MailStore::putBodies(const QString &account, const QString &folderPath,
                          const QList<std::pair<quint32, StoredBody>> &bodies) {
    // An unknown folder stores nothing, and uids without a summary are skipped in writeBody.
    const auto folder = folderId(account, folderPath);
    if (!folder) {
        return;
    }
    sql::Transaction transaction(*m_db);
    for (const auto &[uid, body] : bodies) {
        writeBody(*folder, uid, body);
    }
    transaction.commit();
}

void MailStore::writeBody(qint64 folderId, quint32 uid, const StoredBody &body) {
    const auto id = summaryId(folderId, uid);
    if (!id) {
        return;
    }
    // The body's words are in the index, so the row leaves it before its body is replaced and
    // comes back afterwards.
    unindex(*id);
    const QByteArray html = body.html.toUtf8();
    auto q = m_db->cached("INSERT OR REPLACE INTO bodies(id, text, html, raw, size) VALUES(?1, ?2, ?3, ?4, ?5)");
    q->bind(1, *id).bind(2, body.text).bindBlob(3, packed(html)).bindBlob(4, packed(body.raw));
    // Size counts the uncompressed UTF-8 bytes: a 100-byte text, 200 bytes of html and no raw data
    // store 300, whatever the compressed blobs take.
    q->bind(5, qint64(body.text.toUtf8().size() + html.size() + body.raw.size()));
    q->run();
    index(*id);
}

std::optional<StoredBody> MailStore::body(const QString &account, const QString &folderPath, quint32 uid) const {
    const auto folder = folderId(account, folderPath);
    if (!folder) {
        return std::nullopt;
    }
    auto q = m_db->cached(
        "SELECT b.text, b.html, b.raw FROM bodies b JOIN summaries s ON s.id = b.id "
        "WHERE s.folder_id = ?1 AND s.uid = ?2");
    q->bind(1, *folder).bind(2, qint64(uid));
    if (!q->step()) {
        return std::nullopt;
    }
    StoredBody body;
    body.text = q->text(0);
    // The html blob holds compressed UTF-8; an empty blob gives an empty text.
    body.html = QString::fromUtf8(unpacked(q->blob(1)));
    body.raw = unpacked(q->blob(2));
    return body;
}

void MailStore::putAttachments(const QString &account, const QString &folderPath, quint32 uid,
                               const QList<StoredAttachment> &attachments) {
    const auto folder = folderId(account, folderPath);
    if (!folder) {
        return;
    }
    sql::Transaction transaction(*m_db);
    const auto id = summaryId(*folder, uid);
    if (!id) {
        return;
    }
    // Attachment names are indexed, so the row leaves the index before the list is replaced.
    unindex(*id);
    {
        // The old list is deleted first, so the call replaces the full set and an empty list
        // removes every attachment.
        auto q = m_db->cached("DELETE FROM attachments WHERE id = ?1");
        q->bind(1, *id).run();
    }
    for (const auto &attachment : attachments) {
        auto q =
            m_db->cached("INSERT OR REPLACE INTO attachments(id, part, name, mime, size) VALUES(?1, ?2, ?3, ?4, ?5)");
        q->bind(1, *id).bind(2, attachment.part).bind(3, attachment.name).bind(4, attachment.mime);
        q->bind(5, attachment.size).run();
    }
    index(*id);
    transaction.commit();
}

QList<StoredAttachment> MailStore::attachments(const QString &account, const QString &folderPath, quint32 uid) const {
    QList<StoredAttachment> out;
    const auto folder = folderId(account, folderPath);
    if (!folder) {
        return out;
    }
    auto q = m_db->cached(
        "SELECT a.part, a.name, a.mime, a.size FROM attachments a JOIN summaries s ON s.id = a.id "
        "WHERE s.folder_id = ?1 AND s.uid = ?2 ORDER BY a.part");
    q->bind(1, *folder).bind(2, qint64(uid));
    while (q->step()) {
        out.append(StoredAttachment{q->text(0), q->text(1), q->text(2), q->integer(3)});
    }
    return out;
}

qint64 MailStore::clearBodies() {
    // The return value is the drop in used bytes, never negative.
    const qint64 before = sizeInUse();
    {
        // Rebuilt from what stays (subjects, people, attachment names): cheaper than taking every body's words
        // out one by one, and the rebuilt index is compact.
        sql::Transaction transaction(*m_db);
        m_db->exec("DELETE FROM bodies");
        // FTS5's rebuild command refills the index from its content source in one pass.
        m_db->exec("INSERT INTO search(search) VALUES('rebuild')");
        transaction.commit();
    }
    // reclaimSpace runs after the commit, where the freed pages can leave the file.
    reclaimSpace();
    return std::max<qint64>(0, before - sizeInUse());
}

QList<MailSummary> MailStore::search(const QString &text, int limit, std::optional<QString> account) const {
    QList<MailSummary> out;
    const QString match = matchExpression(text);
    // Text that gives no match expression returns nothing instead of an error from MATCH.
    if (match.isEmpty() || limit <= 0) {
        return out;
    }
    // INDEXED BY makes SQLite walk the date index, which gives the order with no sort of all
    // matches. When ?2 is NULL, all accounts are searched.
    auto q = m_db->cached("SELECT " QM_SUMMARY_COLUMNS
                          ", f.account, f.path FROM summaries s INDEXED BY summaries_by_date "
                          "JOIN folders f ON f.id = s.folder_id "
                          "WHERE s.id IN (SELECT rowid FROM search WHERE search MATCH ?1) "
                          "AND (?2 IS NULL OR f.account = ?2) "
                          "ORDER BY s.date DESC, s.uid DESC LIMIT ?3");
    q->bind(1, match).bind(2, account).bind(3, limit);
    while (q->step()) {
        // The folder's account and path follow the summary columns, at indices 12 and 13.
        out.append(readSummary(*q, q->text(summaryColumns), q->text(summaryColumns + 1)));
    }
    return out;
}

qint64 MailStore::enqueue(const QueuedAction &action) {
    auto q =
        m_db->cached("INSERT INTO queue(account, kind, folder, uids, target, created) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    q->bind(1, action.account).bind(2, action.kind).bind(3, action.folderPath).bind(4, joinUids(action.uids));
    // Creation time is stored in milliseconds since the epoch.
    q->bind(5, action.target).bind(6, QDateTime::currentMSecsSinceEpoch());
    q->run();
    return sqlite3_last_insert_rowid(m_db->handle());
}

QList<QueuedAction> MailStore::queued(const QString &account) const {
    // Ordered by id, which is the order of enqueue.
    auto q = m_db->cached("SELECT id, kind, folder, uids, target FROM queue WHERE account = ?1 ORDER BY id");
    q->bind(1, account);
    QList<QueuedAction> out;
    while (q->step()) {
        QueuedAction action;
        action.id = q->integer(0);
        action.account = account;
        action.kind = q->text(1);
        action.folderPath = q->text(2);
        action.uids = splitUids(q->text(3));
        action.target = q->text(4);
        out.append(action);
    }
    return out;
}

void MailStore::dequeue(qint64 id) {
    auto q = m_db->cached("DELETE FROM queue WHERE id = ?1");
    // An unknown id deletes nothing.
    q->bind(1, id).run();
}

void MailStore::removeAccount(const QString &account) {
    {
        sql::Transaction transaction(*m_db);
        QList<qint64> ids;
        {
            auto q = m_db->cached("SELECT id FROM folders WHERE account = ?1");
            q->bind(1, account);
            while (q->step()) {
                ids.append(q->integer(0));
            }
        }
        // Checks whether any other account keeps folders, which decides how the index is emptied.
        bool others = false;
        {
            auto q = m_db->cached("SELECT 1 FROM folders WHERE account <> ?1 LIMIT 1");
            q->bind(1, account);
            others = q->step();
        }
        if (others) {
            for (qint64 id : ids) {
                dropFolderRows(id);
            }
        } else {
            // The last account: the index empties at once instead of word by word.
            m_db->exec("INSERT INTO search(search) VALUES('delete-all')");
        }
        // The account's folders and queued actions go in the same transaction as the index work.
        auto folders = m_db->cached("DELETE FROM folders WHERE account = ?1");
        folders->bind(1, account).run();
        auto queue = m_db->cached("DELETE FROM queue WHERE account = ?1");
        queue->bind(1, account).run();
        transaction.commit();
    }
    // Space is given back only after the commit.
    reclaimSpace();
}

// Removes at most rows summaries per call and returns true while more are left, so a caller can
// repeat it in small transactions. Folders, queue and reclaimSpace come only with the last batch.
bool MailStore::removeAccountPart(const QString &account, int rows) {
    bool more = false;
    {
        sql::Transaction transaction(*m_db);
        QList<qint64> ids;
        {
            auto q = m_db->cached(
                "SELECT s.id FROM summaries s JOIN folders f ON f.id = s.folder_id WHERE f.account = ?1 LIMIT ?2");
            // One row more than the batch is fetched, which shows whether anything is left: with
            // rows 500, finding 501 ids deletes 500 and returns true.
            q->bind(1, account).bind(2, qint64(rows) + 1);
            while (q->step()) {
                ids.append(q->integer(0));
            }
        }
        more = ids.size() > rows;
        for (qint64 id : ids.mid(0, rows)) {
            unindex(id);
            auto q = m_db->cached("DELETE FROM summaries WHERE id = ?1");
            q->bind(1, id).run();
        }
        if (!more) {
            auto folders = m_db->cached("DELETE FROM folders WHERE account = ?1");
            folders->bind(1, account).run();
            auto queue = m_db->cached("DELETE FROM queue WHERE account = ?1");
            queue->bind(1, account).run();
        }
        transaction.commit();
    }
    if (!more) {
        reclaimSpace();
    }
    return more;
}

void MailStore::reclaimSpace() {
    // Freed pages leave the file, and the log that still holds the old pages is emptied.
    m_db->exec("PRAGMA incremental_vacuum");
    // TRUNCATE checkpoints the log and cuts it to zero bytes, so old page copies do not keep
    // taking space.
    m_db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

qint64 MailStore::sizeInUse() const {
    // Example: 1000 pages with 200 free, at 4096 bytes a page, give 800 × 4096 = 3,276,800 bytes.
    return (m_db->scalar("PRAGMA page_count") - m_db->scalar("PRAGMA freelist_count")) *
           m_db->scalar("PRAGMA page_size");
}

}  // namespace qm::data::store
