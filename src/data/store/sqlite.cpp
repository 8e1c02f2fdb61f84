/*
 * Wraps SQLite connections, statements and transactions so that every failing call throws
 * core::StorageError. Database owns the connection and a map of prepared statements keyed by SQL
 * text. cached() hands out a Use that resets its statement when it goes away, and Transaction
 * brackets writes with BEGIN IMMEDIATE and COMMIT or ROLLBACK.
 */
#include "data/store/sqlite.h"

#include "core/errors/errors.h"

#include <sqlite3.h>

namespace qm::data::store::sql {

// SQLITE_ROW and SQLITE_DONE are step results, not errors. Without a connection, only the code's
// generic text is available.
void check(int rc, sqlite3 *db, const char *what) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) {
        return;
    }
    const char *message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw core::StorageError(QStringLiteral("Mail store: %1 failed (%2: %3)")
                                 .arg(QLatin1String(what))
                                 .arg(rc)
                                 .arg(QString::fromUtf8(message)));
}

// The persistent flag tells SQLite the statement will be reused for a long time, which fits the
// cache. If prepare fails, the constructor throws, so no destructor runs.
Statement::Statement(sqlite3 *db, const char *sql) : m_db(db) {
    check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr), db, "prepare");
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int index, qint64 value) {
    check(sqlite3_bind_int64(m_stmt, index, value), m_db, "bind");
    return *this;
}

Statement &Statement::bind(int index, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since `utf8` is destroyed when this returns.
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT), m_db, "bind");
    return *this;
}

Statement &Statement::bind(int index, const std::optional<QString> &text) {
    return text ? bind(index, *text) : bindNull(index);
}

Statement &Statement::bindBlob(int index, const QByteArray &bytes) {
    // A zero-length blob, not NULL, for an empty array.
    check(
        sqlite3_bind_blob(m_stmt, index, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT),
        m_db, "bind");
    return *this;
}

Statement &Statement::bindNull(int index) {
    check(sqlite3_bind_null(m_stmt, index), m_db, "bind");
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The statement's error code is the step's; reset it so the cached statement stays usable.
    sqlite3_reset(m_stmt);
    check(rc, m_db, "step");
    return false;
}

// Rows a statement returns are stepped past and discarded.
void Statement::run() {
    while (step()) {
    }
}

// Bindings are cleared as well, so a value bound for one use cannot carry over into the next.
// Unbound parameters then read as NULL.
void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

QString Statement::text(int column) const {
    // The text is fetched before the byte count, so the count measures that UTF-8 text. A NULL
    // column gives an empty string, and isNull tells the two apart.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArray Statement::blob(int column) const {
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
}

Database::Database(const QString &path) {
    // NOMUTEX drops SQLite's per-connection locking, so one connection must be used by one thread
    // at a time.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        // SQLite can hand back a handle even when opening fails, so it is closed here before
        // throwing.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw core::StorageError(QStringLiteral("Mail store: open failed (%1: %2)").arg(rc).arg(message));
    }
    sqlite3_extended_result_codes(m_db, 1);
}

Database::~Database() {
    // Cached statements are finalized first. With statements still open, close_v2 would only defer
    // the close.
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

void Database::exec(const char *sql) {
    check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), m_db, "exec");
}

Database::Use Database::cached(const char *sql) {
    // The first use of a text prepares it. If prepare throws, the slot stays empty and the next
    // call tries again.
    auto &slot = m_cache[sql];
    if (!slot) {
        slot = std::make_unique<Statement>(m_db, sql);
    }
    return Use(*slot);
}

qint64 Database::scalar(const char *sql) {
    // Prepared afresh on each call and never cached. A NULL value also reads as 0.
    Statement statement(m_db, sql);
    return statement.step() ? statement.integer(0) : 0;
}

qint64 Database::changes() const {
    return sqlite3_changes64(m_db);
}

Transaction::Transaction(Database &db) : m_db(db) {
    // IMMEDIATE takes the write lock at BEGIN, so a busy database fails here rather than halfway
    // through the writes.
    m_db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!m_done) {
        // A failed rollback is ignored, because a destructor must not throw.
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    m_db.exec("COMMIT");
    // Set only after COMMIT succeeds. If COMMIT throws, the destructor still rolls back.
    m_done = true;
}

}  // namespace qm::data::store::sql
