#pragma once

#include "data/store/mail_store.h"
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

// The sync speaks the store's types: what is known of a folder, a flag change and a sync's result.
using data::store::FlagChange;
using data::store::FolderDelta;
using data::store::FolderSyncState;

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
