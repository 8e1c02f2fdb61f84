#pragma once

// The local copy of the mail: one SQLite file per profile.
//
// - SQLite through the system library and its C API, under a small RAII layer of our own (sqlite.h), not QtSql:
//   the search tokenizer is registered through fts5_api, which needs the raw connection, and QtSql would box
//   every cell of the hot page reads in a QVariant behind a plugin.
// - Every call runs on the caller's thread (the event loop) as one short transaction: a page read takes well
//   under a millisecond, a batch of a page of summaries a few milliseconds in WAL with synchronous=NORMAL. No
//   worker thread owns the connection. Splitting large writes into batches is the caller's job.
// - The schema version lives in PRAGMA user_version; migrations step forward, one transaction each, and never
//   drop user data. A file newer than this code is left alone (NewerStoreError) so a downgrade cannot destroy
//   it; a file that is not a store at all is moved aside and a new one started: the server still has the mail.
// - Summaries keep a rowid: the search index needs an integer key per message, and WITHOUT ROWID saved only 3 %
//   (38.1 against 39.4 MB at 100k). Pages read the (folder, date DESC, uid DESC) index; the unified first page
//   merges per-folder LIMIT reads.
// - Bodies sit apart from summaries. HTML and raw messages are zlib-compressed (newsletter HTML shrinks to a
//   fifth and unpacks at ~10 ms per MB); the plain text is not, because the search index reads it in place.
// - Search is FTS5 with external content (a view over the tables): the text is stored once, highlight() and
//   snippet() work, and a row leaves the index before its text changes. Our tokenizer folds Arabic and Latin.

#include "core/errors/errors.h"
#include "domain/models/mail_folder.h"
#include "domain/models/mail_summary.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace qm::data::store {

namespace sql {
class Database;
}

// The file was written by a newer client: opening it would risk its data, so the client runs without a store.
class NewerStoreError : public core::StorageError {
public:
    using StorageError::StorageError;
    const char *typeName() const noexcept override { return "NewerStoreError"; }
};

// What the client knows of a folder on the server after its last sync; written with the rows it describes.
struct FolderSyncState {
    quint32 uidValidity = 0;
    quint32 uidNext = 0;
    quint64 highestModSeq = 0;  // 0: the server keeps none (NOMODSEQ) or none known
    quint32 exists = 0;         // EXISTS at the last sync
    std::optional<QDateTime> lastSync;

    friend bool operator==(const FolderSyncState &, const FolderSyncState &) = default;
};

struct StoredFolder {
    QString account;
    domain::MailFolder folder;
    std::optional<FolderSyncState> sync;  // none until a first sync finished
};

// A flag change seen on the server (or made here).
struct FlagChange {
    quint32 uid = 0;
    bool seen = false;
    bool flagged = false;
    quint64 modSeq = 0;

    friend bool operator==(const FlagChange &, const FlagChange &) = default;
};

// The result of one sync of one folder, applied in ONE transaction with its new state.
struct FolderDelta {
    bool dropAll = false;                // UIDVALIDITY changed or a full resync: every stored row goes first
    QList<domain::MailSummary> upserts;  // new or changed summaries (uid, flags, fields)
    QList<FlagChange> flags;             // flags only, for rows already stored
    QList<quint32> vanished;             // expunged UIDs
    FolderSyncState state;
};

// An action taken while offline, replayed in order when the link returns.
struct QueuedAction {
    qint64 id = 0;  // the store's, increasing
    QString account;
    QString kind;  // "seen", "unseen", "flag", "unflag", "move", "delete"
    QString folderPath;
    QList<quint32> uids;
    QString target;  // the target folder of a move
};

struct StoredBody {
    QString text;    // plain text body (also what the index holds)
    QString html;    // as received; the reading pane sanitises
    QByteArray raw;  // optional: the whole message as received (empty if not kept)
};

// What the list and the search know of an attachment without its bytes.
struct StoredAttachment {
    QString part;  // the MIME part number ("2", "1.3")
    QString name;
    QString mime;
    qint64 size = 0;

    friend bool operator==(const StoredAttachment &, const StoredAttachment &) = default;
};

// One SQLite file per profile. Every call is short (one small transaction); it runs on the caller's thread.
// Failures throw core::StorageError with no mail content in the text.
class MailStore {
public:
    // Opens or creates the store at `path` (folder made 0700, file 0600), WAL, synchronous=NORMAL, foreign keys,
    // migrating forward from any older schema version. A file it cannot read as a store is moved aside
    // ("<name>.broken-<time>") and a new one started: the server still has the mail. A store of a newer schema
    // version throws NewerStoreError and is not touched.
    static std::unique_ptr<MailStore> open(const QString &path);
    // Deletes the store file and its -wal/-shm companions. The store must be closed.
    static void remove(const QString &path);
    ~MailStore();
    MailStore(const MailStore &) = delete;
    MailStore &operator=(const MailStore &) = delete;

    int schemaVersion() const;

    // Folders of an account (roles kept); folders no longer listed are dropped with their rows.
    void setFolders(const QString &account, const QList<domain::MailFolder> &folders);
    QList<StoredFolder> folders(const QString &account) const;
    std::optional<FolderSyncState> syncState(const QString &account, const QString &folderPath) const;
    QList<quint32> uids(const QString &account, const QString &folderPath) const;  // ascending

    // Applies a sync's delta and the folder's new state in one transaction. A folder not yet known is added
    // (role "other") so that a sync never loses its rows.
    void apply(const QString &account, const QString &folderPath, const FolderDelta &delta);
    // Local edits written through (optimistic actions): flags, removal (moved/deleted away).
    void setFlags(const QString &account, const QString &folderPath, const QList<FlagChange> &changes);
    void removeUids(const QString &account, const QString &folderPath, const QList<quint32> &uids);

    // Newest first (rows without a date last): up to `limit` summaries of the folder older than `before` when
    // given.
    QList<domain::MailSummary> page(const QString &account, const QString &folderPath, int limit,
                                    std::optional<QDateTime> before = std::nullopt) const;
    // The next page after `last`, the oldest row of the previous page: exact when several rows share a date.
    QList<domain::MailSummary> pageAfter(const QString &account, const QString &folderPath, int limit,
                                         const domain::MailSummary &last) const;
    // The unified first page: a merge of per-folder `LIMIT` reads of these (account, folderPath) pairs.
    QList<domain::MailSummary> mergedPage(const QList<std::pair<QString, QString>> &folders, int limit) const;

    // Bodies and attachment metadata belong to a stored summary; for a message no longer stored they are
    // ignored (it vanished while its body was on the way).
    void putBody(const QString &account, const QString &folderPath, quint32 uid, const StoredBody &body);
    // Several bodies of one folder in one transaction (the background download): the index writes one segment
    // per transaction, so a batch costs far less than its bodies one by one.
    void putBodies(const QString &account, const QString &folderPath,
                   const QList<std::pair<quint32, StoredBody>> &bodies);
    std::optional<StoredBody> body(const QString &account, const QString &folderPath, quint32 uid) const;
    void putAttachments(const QString &account, const QString &folderPath, quint32 uid,
                        const QList<StoredAttachment> &attachments);
    QList<StoredAttachment> attachments(const QString &account, const QString &folderPath, quint32 uid) const;
    // "Free up space": every body goes, summaries stay. Returns the bytes freed (approximate).
    qint64 clearBodies();

    // Full-text search over subject, people, text bodies and attachment names, folded for Arabic and Latin
    // scripts; the last word matches as a prefix. Newest first, at most `limit`.
    QList<domain::MailSummary> search(const QString &text, int limit,
                                      std::optional<QString> account = std::nullopt) const;

    qint64 enqueue(const QueuedAction &action);
    QList<QueuedAction> queued(const QString &account) const;
    void dequeue(qint64 id);

    // Signing out: the account's folders, summaries, bodies, index rows and queued actions. One transaction;
    // when other accounts stay, its time grows with the account's stored text (the index takes each word out).
    void removeAccount(const QString &account);
    // The same in steps for the event loop: removes at most `rows` messages (one short transaction) and returns
    // true while some remain; the last step removes the folders and queued actions and returns false.
    bool removeAccountPart(const QString &account, int rows);

    // Bytes the database uses (pages in use times page size), without the write-ahead log.
    qint64 sizeInUse() const;

private:
    explicit MailStore(std::unique_ptr<sql::Database> db);

    std::optional<qint64> folderId(const QString &account, const QString &folderPath) const;
    qint64 ensureFolder(const QString &account, const QString &folderPath);
    std::optional<qint64> summaryId(qint64 folderId, quint32 uid) const;
    void upsert(qint64 folderId, const domain::MailSummary &summary);
    void writeBody(qint64 folderId, quint32 uid, const StoredBody &body);
    void removeRows(qint64 folderId, const QList<quint32> &uids);
    void dropFolderRows(qint64 folderId);
    void index(qint64 summaryId);
    void unindex(qint64 summaryId);
    void reclaimSpace();

    std::unique_ptr<sql::Database> m_db;
};

// The fold applied to documents and queries alike: case fold, NFKD, combining marks dropped, tatweel dropped,
// alef forms → bare alef, ى → ي, ة → ه.
QString foldForSearch(const QString &text);

}  // namespace qm::data::store
