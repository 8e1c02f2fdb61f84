#include "services/mailbox/folder_sync.h"

#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "data/imap/command.h"
#include "data/imap/connection.h"
#include "data/imap/select_result.h"
#include "services/mailbox/summary_reader.h"

#include <QSet>

#include <algorithm>
#include <variant>

namespace qm::services::sync {

using data::imap::Command;
using data::imap::CommandResult;
using data::imap::Connection;
using data::imap::EsearchData;
using data::imap::FetchData;
using data::imap::SearchData;
using data::imap::SelectResult;
using data::imap::UidSet;
using data::imap::VanishedData;

namespace {

const core::AppLogger log{QStringLiteral("Sync")};

// Set on a connection once ENABLE QRESYNC went through: it lasts as long as the connection.
constexpr const char *kQresyncEnabled = "qm.qresyncEnabled";
// A known-UID list with many gaps is left out of the SELECT rather than making its line huge.
constexpr qsizetype kMaxKnownUidsParameter = 16 * 1024;

// Everything the server says about expunges and the message count while the sync runs, whichever command
// it arrives with (or between commands): dropping one loses a deletion.
struct Watch {
    QList<UidSet> vanished;
    quint32 exists = 0;
    int expunges = 0;
    QList<QMetaObject::Connection> links;

    explicit Watch(Connection &connection) {
        links.append(
            QObject::connect(&connection, &Connection::existsReceived, [this](quint32 count) { exists = count; }));
        links.append(QObject::connect(&connection, &Connection::expungeReceived, [this](quint32) {
            ++expunges;
            exists = exists > 0 ? exists - 1 : 0;
        }));
        links.append(QObject::connect(&connection, &Connection::vanishedReceived, [this](const VanishedData &data) {
            vanished.append(data.uids);
            if (!data.earlier) {
                const quint64 gone = std::min<quint64>(data.uids.count(), exists);
                exists -= quint32(gone);
            }
        }));
    }
    ~Watch() {
        for (const auto &link : links) {
            QObject::disconnect(link);
        }
    }
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    bool isGone(quint32 uid) const {
        return std::any_of(vanished.begin(), vanished.end(), [uid](const UidSet &set) { return set.contains(uid); });
    }
    QList<quint32> goneOf(const QList<quint32> &ascending) const {
        QSet<quint32> gone;
        for (const UidSet &set : vanished) {
            for (const quint32 uid : set.intersect(ascending)) {
                gone.insert(uid);
            }
        }
        QList<quint32> out(gone.begin(), gone.end());
        std::sort(out.begin(), out.end());
        return out;
    }
};

template <typename T>
QList<T> untaggedOf(const CommandResult &result, qsizetype from = 0) {
    QList<T> out;
    for (qsizetype i = from; i < result.untagged.size(); ++i) {
        if (const auto *value = std::get_if<T>(&result.untagged[i])) {
            out.append(*value);
        }
    }
    return out;
}

FlagChange flagChangeOf(const FetchData &fetch) {
    return FlagChange{fetch.items.uid.value_or(0), hasFlag(fetch.items, "\\Seen"), hasFlag(fetch.items, "\\Flagged"),
                      fetch.items.modSeq.value_or(0)};
}

bool contains(const QList<quint32> &ascending, quint32 uid) {
    return std::binary_search(ascending.begin(), ascending.end(), uid);
}

QByteArray range(quint64 first, quint64 last) {
    return QByteArray::number(first) + ':' + QByteArray::number(last);
}

SyncPath choosePath(const Connection &connection, const SyncOptions &options) {
    bool qresync = options.useQresync && connection.hasCapability("QRESYNC");
    bool condstore = options.useCondstore && (connection.hasCapability("CONDSTORE") || qresync);
    const QByteArray greeting = connection.greetingText();
    for (const ServerQuirk &quirk : options.quirks ? *options.quirks : knownServerQuirks()) {
        const bool greetingMatches = quirk.greetingContains.isEmpty() || greeting.contains(quirk.greetingContains);
        const bool capabilityMatches = quirk.capability.isEmpty() || connection.hasCapability(quirk.capability);
        if (greetingMatches && capabilityMatches) {
            log.info(QStringLiteral("Server quirk: %1").arg(QLatin1String(quirk.name)));
            qresync = qresync && !quirk.noQresync;
            condstore = condstore && !quirk.noCondstore;
        }
    }
    return qresync ? SyncPath::qresync : condstore ? SyncPath::condstore : SyncPath::plain;
}

// Every UID of the mailbox, as a set: ESEARCH keeps 100,000 UIDs with few gaps to a few bytes.
QCoro::Task<QList<quint32>> serverUids(Connection &connection) {
    const bool esearch = connection.hasCapability("ESEARCH");
    Command command("UID SEARCH");
    if (esearch) {
        command.atom("RETURN").syntax("(ALL)");
    }
    command.atom("ALL");
    const CommandResult result = co_await connection.execute(std::move(command));
    QList<quint32> uids;
    for (const auto &data : untaggedOf<EsearchData>(result)) {
        if (data.all) {
            // At most one entry per message the mailbox can hold.
            const auto [expanded, complete] = data.all->expand(4'000'000);
            if (!complete) {
                throw core::ProtocolError(QStringLiteral("The server listed an impossible number of messages"));
            }
            uids += expanded;
        }
    }
    for (const auto &data : untaggedOf<SearchData>(result)) {
        uids += data.numbers;
    }
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    co_return uids;
}

class FolderSync {
public:
    FolderSync(Connection &connection, QString account, QString path, std::optional<KnownFolder> known,
               SyncOptions options)
        : m_connection(connection),
          m_account(std::move(account)),
          m_path(std::move(path)),
          m_known(std::move(known)),
          m_options(std::move(options)),
          m_watch(connection) {}

    QCoro::Task<FolderSyncResult> run() {
        m_result.path = choosePath(m_connection, m_options);
        if (m_result.path == SyncPath::qresync && !m_connection.property(kQresyncEnabled).toBool()) {
            co_await m_connection.execute(Command("ENABLE").atom("QRESYNC"));
            m_connection.setProperty(kQresyncEnabled, true);
        }
        // Expunges announced before the SELECT, or in its answer before "[CLOSED]", are about the mailbox
        // selected before: they must not remove anything here.
        const qsizetype earlier = m_watch.vanished.size();
        const CommandResult selected = co_await m_connection.execute(selectCommand());
        const qsizetype newMailbox = SelectResult::firstOfNewMailbox(selected);
        const auto ofOldMailbox = std::count_if(selected.untagged.begin(), selected.untagged.begin() + newMailbox,
                                                [](const auto &r) { return std::holds_alternative<VanishedData>(r); });
        m_watch.vanished.remove(0, std::min<qsizetype>(m_watch.vanished.size(), earlier + ofOldMailbox));
        m_select = SelectResult::of(selected);
        m_watch.exists = m_select.exists;
        if (m_select.noModSeq || !m_select.highestModSeq) {
            m_result.path = SyncPath::plain;
        }

        if (!m_known) {
            co_await fullResync({});
        } else if (const QString reason = distrust(); !reason.isEmpty()) {
            co_await fullResync(reason);
        } else if (m_result.path == SyncPath::qresync && m_known->state.highestModSeq > 0) {
            co_await qresync(selected);
        } else {
            co_await withUidList();
        }
        m_result.delta.state.lastSync = QDateTime::currentDateTimeUtc();
        co_return std::move(m_result);
    }

private:
    Command selectCommand() const {
        Command command("SELECT");
        command.mailbox(m_path);
        if (m_result.path == SyncPath::qresync && m_known && m_known->state.highestModSeq > 0 &&
            m_known->state.uidValidity > 0) {
            // (QRESYNC (uidvalidity modseq known-uids)): the server then reports only what changed since.
            QByteArray qresync = "(QRESYNC (" + QByteArray::number(m_known->state.uidValidity) + ' ' +
                                 QByteArray::number(m_known->state.highestModSeq);
            // The known UIDs as numbers, never "1:*": Cyrus reads "*" as the highest UID still there and then
            // leaves out expunges above it (the newest message deleted). Without the list the server may name
            // every UID ever expunged, which the known list bounds.
            if (!m_known->uids.isEmpty()) {
                const QByteArray set = data::imap::sequenceSet(m_known->uids);
                if (set.size() <= kMaxKnownUidsParameter) {
                    qresync += ' ' + set;
                }
            }
            command.syntax(qresync + "))");
        } else if (m_result.path != SyncPath::plain) {
            command.syntax("(CONDSTORE)");
        }
        return command;
    }

    // Why the shortcut cannot be trusted, if it cannot.
    QString distrust() const {
        const FolderSyncState &known = m_known->state;
        if (!m_select.uidValidity || *m_select.uidValidity != known.uidValidity) {
            return QStringLiteral("UIDVALIDITY changed");
        }
        const quint32 uidNext = m_select.uidNext.value_or(0);
        if (uidNext != 0 && uidNext < known.uidNext) {
            return QStringLiteral("UIDNEXT went down");
        }
        if (m_result.path != SyncPath::plain && known.highestModSeq > 0) {
            const quint64 modSeq = *m_select.highestModSeq;
            if (modSeq < known.highestModSeq) {
                return QStringLiteral("HIGHESTMODSEQ went down");
            }
            if (modSeq == known.highestModSeq && (m_select.exists != known.exists || uidNext != known.uidNext)) {
                return QStringLiteral("mod-sequence unchanged but the message count or UIDNEXT changed");
            }
        }
        return {};
    }

    // dropAll and the newest window, by sequence number: no UID list needed.
    QCoro::Task<> fullResync(QString reason) {
        if (!reason.isEmpty()) {
            log.info(QStringLiteral("Full resync of a folder: %1").arg(reason));
        }
        m_result.fullResyncReason = reason;
        FolderDelta &delta = m_result.delta;
        delta = FolderDelta{};
        delta.dropAll = true;
        const quint32 exists = m_select.messageCount();
        if (exists > 0) {
            const quint32 first = exists > quint32(m_options.window) ? exists - quint32(m_options.window) + 1 : 1;
            const CommandResult fetched = co_await m_connection.execute(
                std::move(Command("FETCH").atom(range(first, exists)).syntax(kSummaryFetchItems)));
            addNewSummaries(fetched, 0);
        }
        // Without mod-sequences in use none is kept, even when the server volunteers one.
        settle(m_result.path == SyncPath::plain ? 0 : m_select.highestModSeq.value_or(0));
        co_return;
    }

    QCoro::Task<> qresync(const CommandResult &selected) {
        // The SELECT's own FETCH responses carry the flags changed since the known mod-sequence.
        for (const FetchData &fetch : untaggedOf<FetchData>(selected, SelectResult::firstOfNewMailbox(selected))) {
            takeFlags(fetch);
        }
        co_await fetchNewMail();
        if (!m_result.fullResyncReason.isEmpty()) {
            co_return;
        }
        settle(*m_select.highestModSeq);
        if (!co_await countMatchesServer()) {
            co_await fullResync(QStringLiteral("the stored messages do not match the server's count"));
        }
    }

    QCoro::Task<> withUidList() {
        const FolderSyncState &known = m_known->state;
        const bool modSeqs = m_result.path != SyncPath::plain;
        const bool byModSeq = modSeqs && known.highestModSeq > 0;
        if (!m_known->uids.isEmpty()) {
            Command flags("UID FETCH");
            if (byModSeq) {
                // Only what changed since the last sync, among the messages known.
                flags.atom(range(m_known->uids.first(), m_known->uids.last()))
                    .syntax("(UID FLAGS) (CHANGEDSINCE " + QByteArray::number(known.highestModSeq) + ")");
            } else {
                // No mod-sequence to ask by: the newest known messages' flags. On the mod-sequence paths with
                // none known yet, every known message's, as the state vouches for them from now on.
                const qsizetype count = modSeqs ? m_known->uids.size() : m_options.flagWindow;
                const QList<quint32> newest = m_known->uids.mid(std::max<qsizetype>(0, m_known->uids.size() - count));
                flags.sequenceSet(newest).syntax("(UID FLAGS)");
            }
            const CommandResult fetched = co_await m_connection.execute(std::move(flags));
            for (const FetchData &fetch : untaggedOf<FetchData>(fetched)) {
                takeFlags(fetch);
            }
        }
        co_await fetchNewMail();
        if (!m_result.fullResyncReason.isEmpty()) {
            co_return;
        }
        // Last, so that an expunge during the steps above is in the list. One more try when an expunge
        // arrives meanwhile; the full resync after that.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int expungesBefore = m_watch.expunges;
            const QList<quint32> server = co_await serverUids(m_connection);
            if (m_watch.expunges != expungesBefore && attempt == 0) {
                continue;
            }
            m_fromUidList.clear();
            for (const quint32 uid : m_known->uids) {
                if (!contains(server, uid)) {
                    m_fromUidList.append(uid);
                }
            }
            settle(modSeqs ? m_select.highestModSeq.value_or(0) : 0);
            if (storedCount(server) == quint64(m_result.delta.state.exists)) {
                co_return;
            }
        }
        co_await fullResync(QStringLiteral("the stored messages do not match the server's count"));
    }

    // The stored rows after this delta plus the messages below the stored window must be the server's count.
    quint64 storedCount(const QList<quint32> &server) const {
        const quint32 floor = lowestKept();
        const auto below = std::lower_bound(server.begin(), server.end(), floor) - server.begin();
        return quint64(keptCount()) + quint64(below);
    }

    QCoro::Task<bool> countMatchesServer() {
        if (!m_connection.hasCapability("ESEARCH")) {
            co_return true;  // a whole UID list for a check would cost what QRESYNC saves
        }
        const quint32 floor = lowestKept();
        if (floor <= 1) {
            co_return quint64(keptCount()) == quint64(m_result.delta.state.exists);
        }
        // The messages below the stored window, counted by the server.
        const CommandResult result = co_await m_connection.execute(
            std::move(Command("UID SEARCH").atom("RETURN").syntax("(COUNT)").atom("UID").atom(range(1, floor - 1))));
        quint64 below = 0;
        for (const auto &data : untaggedOf<EsearchData>(result)) {
            below += data.count.value_or(0);
        }
        co_return quint64(keptCount()) + below == quint64(m_result.delta.state.exists);
    }

    QCoro::Task<> fetchNewMail() {
        const quint32 knownNext = std::max<quint32>(m_known->state.uidNext, 1);
        const quint32 serverNext = m_select.uidNext.value_or(0);
        // Without UIDNEXT (a broken server) the fetch still asks; with it, only when there is something new.
        if (serverNext != 0 && serverNext <= knownNext) {
            co_return;
        }
        if (serverNext != 0 && serverNext - knownNext > quint32(m_options.maxNewMessages)) {
            co_await fullResync(QStringLiteral("too many new messages"));
            co_return;
        }
        // "n:*" also returns the highest message when it is below n: only UIDs above the known ones count.
        const CommandResult fetched = co_await m_connection.execute(
            std::move(Command("UID FETCH").syntax(QByteArray::number(knownNext) + ":*").syntax(kSummaryFetchItems)));
        addNewSummaries(fetched, knownNext);
    }

    void addNewSummaries(const CommandResult &fetched, quint32 minUid) {
        for (const FetchData &fetch : untaggedOf<FetchData>(fetched)) {
            // Without its UID a message cannot be opened or changed.
            if (!fetch.items.uid || *fetch.items.uid < minUid) {
                continue;
            }
            if (std::any_of(m_result.delta.upserts.begin(), m_result.delta.upserts.end(),
                            [&](const domain::MailSummary &s) { return s.uid == qint64(*fetch.items.uid); })) {
                continue;  // a flag update of a message already fetched
            }
            m_result.delta.upserts.append(summaryFromFetch(fetch, m_account, m_path));
        }
    }

    void takeFlags(const FetchData &fetch) {
        if (!fetch.items.uid || !fetch.items.flags || !contains(m_known->uids, *fetch.items.uid)) {
            return;  // not stored: new mail comes whole, older mail is not kept
        }
        m_result.delta.flags.append(flagChangeOf(fetch));
    }

    // The folder's new state and the final vanished list, from everything seen so far.
    void settle(quint64 highestModSeq) {
        FolderDelta &delta = m_result.delta;
        QList<quint32> vanished;
        if (!delta.dropAll) {
            vanished = m_watch.goneOf(m_known->uids);
            vanished += m_fromUidList;
            std::sort(vanished.begin(), vanished.end());
            vanished.erase(std::unique(vanished.begin(), vanished.end()), vanished.end());
        }
        delta.vanished = vanished;
        // A message fetched and then expunged in the same sync is not added.
        delta.upserts.removeIf([this](const domain::MailSummary &s) { return m_watch.isGone(quint32(s.uid)); });
        delta.flags.removeIf([&vanished](const FlagChange &f) { return contains(vanished, f.uid); });
        std::sort(delta.upserts.begin(), delta.upserts.end(),
                  [](const domain::MailSummary &a, const domain::MailSummary &b) { return a.uid < b.uid; });

        FolderSyncState &state = delta.state;
        state.uidValidity = m_select.uidValidity.value_or(0);
        quint32 uidNext = m_select.uidNext.value_or(0);
        for (const auto &summary : delta.upserts) {
            uidNext = std::max(uidNext, quint32(summary.uid) + 1);
        }
        if (!delta.dropAll && m_known) {
            uidNext = std::max(uidNext, m_known->state.uidNext);
        }
        state.uidNext = uidNext;
        state.highestModSeq = highestModSeq;
        state.exists = m_watch.exists;
    }

    // The lowest UID stored after the delta (UINT_MAX when none).
    quint32 lowestKept() const {
        quint32 lowest = std::numeric_limits<quint32>::max();
        if (!m_result.delta.dropAll && m_known) {
            for (const quint32 uid : m_known->uids) {
                if (!contains(m_result.delta.vanished, uid)) {
                    lowest = uid;
                    break;
                }
            }
        }
        for (const auto &summary : m_result.delta.upserts) {
            lowest = std::min(lowest, quint32(summary.uid));
        }
        return lowest;
    }

    qsizetype keptCount() const {
        const qsizetype known = m_result.delta.dropAll || !m_known ? 0 : m_known->uids.size();
        return known - m_result.delta.vanished.size() + m_result.delta.upserts.size();
    }

    Connection &m_connection;
    QString m_account;
    QString m_path;
    std::optional<KnownFolder> m_known;
    SyncOptions m_options;
    Watch m_watch;
    SelectResult m_select;
    QList<quint32> m_fromUidList;
    FolderSyncResult m_result;
};

}  // namespace

const QList<ServerQuirk> &knownServerQuirks() {
    // None needed so far: Dovecot 2.3 and Cyrus 3.6 report mod-sequences and VANISHED correctly for the
    // requests made here (Cyrus' reading of "*" in a VANISHED request is avoided by never sending one).
    static const QList<ServerQuirk> quirks;
    return quirks;
}

QCoro::Task<FolderSyncResult> syncFolder(Connection &connection, QString accountEmail, QString folderPath,
                                         std::optional<KnownFolder> known, SyncOptions options) {
    FolderSync sync(connection, std::move(accountEmail), std::move(folderPath), std::move(known), std::move(options));
    co_return co_await sync.run();
}

}  // namespace qm::services::sync
