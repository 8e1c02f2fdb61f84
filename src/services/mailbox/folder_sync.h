#pragma once

#include "domain/models/mail_summary.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm::data::imap {
class Connection;
}

namespace qm::services::sync {

// What the client knows of a folder on the server after its last sync. The same fields as the store's, which
// the app converts to and from.
struct FolderSyncState {
    quint32 uidValidity = 0;
    quint32 uidNext = 0;
    quint64 highestModSeq = 0;  // 0: the server keeps none (NOMODSEQ) or none known
    quint32 exists = 0;         // EXISTS at the last sync
    std::optional<QDateTime> lastSync;

    friend bool operator==(const FolderSyncState &, const FolderSyncState &) = default;
};

struct FlagChange {
    quint32 uid = 0;
    bool seen = false;
    bool flagged = false;
    quint64 modSeq = 0;

    friend bool operator==(const FlagChange &, const FlagChange &) = default;
};

// One sync's result, to be applied in one transaction with its new state.
struct FolderDelta {
    bool dropAll = false;                // every stored row goes first (UIDVALIDITY changed, a full resync)
    QList<domain::MailSummary> upserts;  // new rows, with their flags
    QList<FlagChange> flags;             // flags of rows already stored
    QList<quint32> vanished;             // expunged (or moved away) UIDs, ascending
    FolderSyncState state;
};

// The client's knowledge going in. `uids` (ascending) must hold every message of the server from the lowest
// one known up: the store keeps the newest part of a folder without gaps, never scattered rows.
struct KnownFolder {
    FolderSyncState state;
    QList<quint32> uids;
};

enum class SyncPath { qresync, condstore, plain };

// A server known to misreport something, recognised by its greeting or capabilities, and what the sync
// avoids with it.
struct ServerQuirk {
    const char *name;             // what it works around, for the log
    QByteArray greetingContains;  // empty: any
    QByteArray capability;        // empty: any
    bool noQresync = false;
    bool noCondstore = false;
};

// The list in use; each entry says what it works around.
const QList<ServerQuirk> &knownServerQuirks();

struct SyncOptions {
    // The newest messages a first sync or a full resync brings (the list's first page, or a few).
    int window = 40;
    // Without mod-sequences: how many of the newest known messages have their flags asked again.
    int flagWindow = 200;
    // More new messages than this since the last sync: a full resync of the newest window instead.
    int maxNewMessages = 2000;
    // Tests and troubleshooting: take a simpler path although the server offers more.
    bool useQresync = true;
    bool useCondstore = true;
    // The quirk list consulted (knownServerQuirks() when none is given).
    std::optional<QList<ServerQuirk>> quirks;
};

struct FolderSyncResult {
    FolderDelta delta;
    SyncPath path = SyncPath::plain;
    // Why the whole window was loaded again (empty when the shortcut held); no mail content.
    QString fullResyncReason;
};

// Brings one folder up to date on a logged-in connection, selecting it: with QRESYNC, else CONDSTORE with
// CHANGEDSINCE and a UID list, else UIDNEXT, the flags of the newest known messages and a UID list. A shortcut
// is trusted only while the server's numbers agree with what is known; otherwise the newest window is loaded
// again with dropAll. Expunges the server announces at any time during the sync (EXPUNGE, VANISHED) count.
// `known` empty: a first sync of the newest window. Failures: the connection's errors.
QCoro::Task<FolderSyncResult> syncFolder(data::imap::Connection &connection, QString accountEmail, QString folderPath,
                                         std::optional<KnownFolder> known, SyncOptions options = {});

}  // namespace qm::services::sync
