#include "data/store/schema.h"

#include "data/store/mail_store.h"
#include "data/store/sqlite.h"

#include <array>
#include <string>

namespace qm::data::store {

namespace {

// Each step takes the store from the version before it to its own. Steps only add: never drop user data.
struct Step {
    int version;
    const char *sql;
};

constexpr std::array steps{
    Step{1, R"sql(
CREATE TABLE folders(
    id INTEGER PRIMARY KEY,
    account TEXT NOT NULL,
    path TEXT NOT NULL,
    name TEXT NOT NULL,
    role INTEGER NOT NULL,
    uidvalidity INTEGER,
    uidnext INTEGER,
    highestmodseq INTEGER,
    "exists" INTEGER,
    last_sync INTEGER,
    UNIQUE(account, path));
CREATE TABLE summaries(
    id INTEGER PRIMARY KEY,
    folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
    uid INTEGER NOT NULL,
    date INTEGER,
    from_name TEXT,
    from_address TEXT NOT NULL,
    subject TEXT NOT NULL,
    seen INTEGER NOT NULL,
    flagged INTEGER NOT NULL,
    has_attachments INTEGER NOT NULL,
    message_id TEXT,
    in_reply_to TEXT,
    refs TEXT,
    category INTEGER NOT NULL,
    modseq INTEGER NOT NULL DEFAULT 0,
    UNIQUE(folder_id, uid));
CREATE INDEX summaries_newest ON summaries(folder_id, date DESC, uid DESC);
CREATE TABLE bodies(
    id INTEGER PRIMARY KEY REFERENCES summaries(id) ON DELETE CASCADE,
    text TEXT NOT NULL,
    html BLOB,
    raw BLOB,
    size INTEGER NOT NULL);
CREATE TABLE queue(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account TEXT NOT NULL,
    kind TEXT NOT NULL,
    folder TEXT NOT NULL,
    uids TEXT NOT NULL,
    target TEXT,
    created INTEGER NOT NULL);
)sql"},
    // Local search: attachment names and the index over subject, people, body text and attachment names. The
    // index keeps no copy of the text (external content: the view reads it from the tables), so a stored body
    // costs its text once; highlight() and snippet() still work. The rebuild indexes rows an older version kept.
    Step{2, R"sql(
CREATE TABLE attachments(
    id INTEGER NOT NULL REFERENCES summaries(id) ON DELETE CASCADE,
    part TEXT NOT NULL,
    name TEXT NOT NULL,
    mime TEXT NOT NULL,
    size INTEGER NOT NULL,
    PRIMARY KEY(id, part)) WITHOUT ROWID;
CREATE VIEW search_source AS
SELECT s.id AS id,
       s.subject AS subject,
       coalesce(s.from_name || ' ', '') || s.from_address AS people,
       b.text AS body,
       (SELECT group_concat(a.name, ' ') FROM attachments a WHERE a.id = s.id) AS attachments
FROM summaries s LEFT JOIN bodies b ON b.id = s.id;
CREATE VIRTUAL TABLE search USING fts5(subject, people, body, attachments,
    content='search_source', content_rowid='id', tokenize='qm_fold');
INSERT INTO search(search) VALUES('rebuild');
)sql"},
    // Search results come newest first from a walk of every row by date that stops at the limit: a common word
    // matches most rows, and sorting all of them costs several times more.
    Step{3, R"sql(
CREATE INDEX summaries_by_date ON summaries(date DESC, uid DESC);
)sql"},
};

}  // namespace

int latestSchemaVersion() {
    return steps.back().version;
}

void refuseNewer(sql::Database &db) {
    const int current = int(db.scalar("PRAGMA user_version"));
    if (current > latestSchemaVersion()) {
        throw NewerStoreError(QStringLiteral("Mail store: schema version %1 is newer than this client's %2")
                                  .arg(current)
                                  .arg(latestSchemaVersion()));
    }
}

void migrate(sql::Database &db) {
    refuseNewer(db);
    const int current = int(db.scalar("PRAGMA user_version"));
    for (const Step &step : steps) {
        if (step.version <= current) {
            continue;
        }
        sql::Transaction transaction(db);
        db.exec(step.sql);
        db.exec(("PRAGMA user_version = " + std::to_string(step.version)).c_str());
        transaction.commit();
    }
}

}  // namespace qm::data::store
