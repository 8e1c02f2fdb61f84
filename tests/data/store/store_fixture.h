#pragma once

// Small helpers shared by the store's tests: summaries built from a few fields, and raw checks of the file.

#include "data/store/mail_store.h"
#include "data/store/search_text.h"

#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <optional>

namespace qm::test::store {

inline domain::MailSummary summary(const QString &account, const QString &folder, qint64 uid,
                                   std::optional<qint64> minute, const QString &subject = QStringLiteral("Hello")) {
    domain::MailSummary s;
    s.accountEmail = account;
    s.folderPath = folder;
    s.uid = uid;
    if (minute) {
        s.date = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(*minute * 60);
    }
    s.subject = subject;
    s.from = domain::MailPerson{QStringLiteral("sender%1@example.org").arg(uid), QStringLiteral("Sender %1").arg(uid)};
    s.messageId = QStringLiteral("<%1@example.org>").arg(uid);
    return s;
}

// Runs SQL on the file through a connection of its own (with the tokenizer, so the index can be checked) and
// returns the first column of the first row as text.
inline QString rawQuery(const QString &path, const char *sql) {
    sqlite3 *db = nullptr;
    QString out = QStringLiteral("<open failed>");
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        data::store::registerFoldTokenizer(db);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            } else if (rc == SQLITE_DONE) {
                out = QString();
            } else {
                out = QString::fromUtf8(sqlite3_errmsg(db));
            }
        } else {
            out = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return out;
}

// "ok" when both the file and the search index (against the tables it indexes) are sound.
inline QString integrity(const QString &path) {
    const QString file = rawQuery(path, "PRAGMA integrity_check");
    if (file != QLatin1String("ok")) {
        return file;
    }
    const QString index = rawQuery(path, "INSERT INTO search(search) VALUES('integrity-check')");
    return index.isEmpty() ? QStringLiteral("ok") : index;
}

}  // namespace qm::test::store
