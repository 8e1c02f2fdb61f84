#pragma once

// A thin RAII layer over the SQLite C API: a connection with a cache of prepared statements, a statement that
// binds and reads Qt types, and a write transaction that rolls back unless committed. Errors throw
// core::StorageError carrying SQLite's message, which names no stored value.

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace qm::data::store::sql {

class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binding is 1-based, as in SQLite.
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, const QString &text);
    Statement &bind(int index, const std::optional<QString> &text);  // NULL for none
    Statement &bindBlob(int index, const QByteArray &bytes);
    Statement &bindNull(int index);

    // True while a row is there to read; false when done. Throws on failure.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

class Database {
public:
    // Opens (creating if missing) the file at `path`. Throws on failure.
    explicit Database(const QString &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle() const { return m_db; }
    // Runs one or more statements that return no rows.
    void exec(const char *sql);
    // A prepared statement kept for the connection's life, ready to bind; reset when the use ends, so that no
    // half-read statement keeps a read snapshot open. The SQL text is the key. Callers must not hold two uses of
    // the same text at once.
    class Use {
    public:
        explicit Use(Statement &statement) : m_statement(statement) {}
        ~Use() { m_statement.reset(); }
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        Statement *operator->() const { return &m_statement; }
        Statement &operator*() const { return m_statement; }

    private:
        Statement &m_statement;
    };
    Use cached(const char *sql);
    // The first column of the first row as an integer (0 when no row).
    qint64 scalar(const char *sql);
    qint64 changes() const;

private:
    sqlite3 *m_db = nullptr;
    std::map<std::string, std::unique_ptr<Statement>> m_cache;
};

// BEGIN IMMEDIATE .. COMMIT; rolls back when left without commit (an exception).
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

// Throws core::StorageError naming `what` and SQLite's message when `rc` is an error code.
void check(int rc, sqlite3 *db, const char *what);

}  // namespace qm::data::store::sql
