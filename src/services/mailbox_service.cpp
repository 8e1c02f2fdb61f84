#include "services/mailbox_service.h"

#include "core/errors/errors.h"
#include "core/logging/app_logger.h"
#include "data/imap/command.h"
#include "data/imap/select_result.h"
#include "data/mime/header_list.h"
#include "services/mailbox/detail_reader.h"
#include "services/mailbox/folder_listing.h"
#include "services/mailbox/summary_reader.h"

#include <QDeadlineTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <type_traits>

namespace qm::services {

using data::imap::Command;
using data::imap::CommandResult;
using data::imap::Connection;
using data::imap::ExistsData;
using data::imap::FetchData;
using data::imap::MailboxList;
using data::imap::SearchData;
using domain::MailAccount;
using domain::MailSummary;

QList<FolderUids> groupByFolder(const QList<MailSummary> &summaries);

namespace {

const core::AppLogger log{QStringLiteral("Mailbox")};

// Reading a message gets this long on its worker before it shows what it has.
constexpr std::chrono::milliseconds kReadingTimeLimit{5000};

const QByteArray kWholeMessageItems = QByteArrayLiteral("(UID FLAGS BODY.PEEK[])");

template <typename T>
QList<T> untaggedOf(const CommandResult &result) {
    QList<T> out;
    for (const auto &response : result.untagged) {
        if (const auto *value = std::get_if<T>(&response)) {
            out.push_back(*value);
        }
    }
    return out;
}

// Selected anew by every operation, even when it already is: the count must be current.
QCoro::Task<quint32> select(Connection &connection, const QString &path) {
    const auto result = co_await connection.execute(Command("SELECT").mailbox(path));
    co_return data::imap::SelectResult::of(result).messageCount();
}

QList<MailSummary> summariesOf(const CommandResult &result, const QString &email, const QString &folderPath) {
    QList<MailSummary> summaries;
    for (const auto &fetch : untaggedOf<FetchData>(result)) {
        if (fetch.items.damaged) {
            log.info(QStringLiteral("A message summary was read in part"));
        }
        // Without its UID a message cannot be opened or changed: left out rather than shown broken.
        if (!fetch.items.uid) {
            continue;
        }
        summaries.push_back(summaryFromFetch(fetch, email, folderPath));
    }
    return summaries;
}

// The whole message bytes of the UID FETCH answer, or none when the server sent no such message.
std::optional<QByteArray> wholeMessage(const CommandResult &result, qint64 uid) {
    for (const auto &fetch : untaggedOf<FetchData>(result)) {
        // Unsolicited FETCH responses (flag changes by others) may come along; they carry no body.
        if (fetch.items.uid && qint64(*fetch.items.uid) != uid) {
            continue;
        }
        if (const auto *section = fetch.items.section(""); section && section->data) {
            return *section->data;
        }
    }
    return std::nullopt;
}

const QByteArray kSeen = QByteArrayLiteral("\\Seen");
const QByteArray kFlagged = QByteArrayLiteral("\\Flagged");
const QByteArray kDeleted = QByteArrayLiteral("\\Deleted");

// Built outside coroutine bodies: GCC mishandles braced string literals inside them.
QList<QByteArray> seenFlag() {
    return {QByteArrayLiteral("\\Seen")};
}

QList<QByteArray> draftFlags() {
    return {QByteArrayLiteral("\\Draft"), QByteArrayLiteral("\\Seen")};
}

Command uidStore(const QList<quint32> &uids, bool add, QByteArray flag) {
    return std::move(Command("UID STORE").sequenceSet(uids).atom(add ? "+FLAGS" : "-FLAGS").flagList({flag}));
}

// Messages are read on a worker, whatever their size or shape, so that the event loop keeps running. The job
// owns copies of what it reads and touches nothing shared.
template <typename Result>
QCoro::Task<Result> onWorker(std::function<Result()> job) {
    co_return co_await QtConcurrent::run(std::move(job));
}

template <typename T>
QCoro::Task<T> ready(T value) {
    co_return value;
}

// The operations are built in plain functions, never inside a coroutine: GCC mishandles lambdas that capture
// a coroutine's parameters (their copies get destroyed twice). Their captures are read through the closure,
// which ImapSession::run keeps alive until the operation has finished.
template <typename T>
using Operation = data::mail::ImapSession::Operation<T>;

Operation<QList<domain::MailFolder>> foldersOperation() {
    return [](Connection &connection) -> QCoro::Task<QList<domain::MailFolder>> {
        const auto result = co_await connection.execute(Command("LIST").string("").string("*"));
        QList<domain::MailFolder> folders;
        for (const auto &listing : untaggedOf<MailboxList>(result)) {
            if (auto folder = folderFromListing(listing)) {
                folders.push_back(std::move(*folder));
            }
        }
        sortFolders(folders);
        co_return folders;
    };
}

Operation<domain::MessagePage> pageOperation(QString email, QString path, std::optional<qint64> before) {
    return [email, path, before](Connection &connection) -> QCoro::Task<domain::MessagePage> {
        const quint32 exists = co_await select(connection, path);
        const qint64 top = before ? *before : qint64(exists);
        domain::MessagePage page;
        if (top < 1) {
            co_return page;
        }
        const qint64 start = std::max<qint64>(1, top - (MailboxService::kPageSize - 1));
        const QByteArray range = QByteArray::number(start) + ':' + QByteArray::number(top);
        const auto result =
            co_await connection.execute(std::move(Command("FETCH").atom(range).syntax(kSummaryFetchItems)));
        page.summaries = summariesOf(result, email, path);
        std::stable_sort(page.summaries.begin(), page.summaries.end(),
                         [](const MailSummary &a, const MailSummary &b) { return a.sequenceId > b.sequenceId; });
        if (start > 1) {
            page.nextBefore = start - 1;
        }
        co_return page;
    };
}

// The text goes as a quoted string when it can and as a literal otherwise (non-ASCII, line breaks): never
// spliced into the command.
Command searchCommand(bool withCharset, const QByteArray &needle) {
    Command command("UID SEARCH");
    if (withCharset) {
        command.atom("CHARSET").atom("UTF-8");
    }
    command.atom("OR").atom("OR").atom("FROM").string(needle).atom("TO").string(needle).atom("SUBJECT").string(needle);
    return command;
}

// The summaries of the messages a UID SEARCH found: at most the 100 with the highest UIDs. Awaited at once by
// its caller, whose frame holds what the references name.
QCoro::Task<QList<MailSummary>> fetchNewestFound(Connection &connection, const CommandResult &found,
                                                 const QString &email, const QString &path) {
    QList<quint32> uids;
    for (const auto &data : untaggedOf<SearchData>(found)) {
        uids += data.numbers;
    }
    if (uids.isEmpty()) {
        co_return QList<MailSummary>{};
    }
    std::sort(uids.begin(), uids.end());
    if (uids.size() > MailboxService::kSearchLimit) {
        uids = uids.mid(uids.size() - MailboxService::kSearchLimit);
    }
    const auto result =
        co_await connection.execute(std::move(Command("UID FETCH").sequenceSet(uids).syntax(kSummaryFetchItems)));
    co_return summariesOf(result, email, path);
}

Operation<QList<MailSummary>> searchOperation(QString email, QString path, QByteArray needle) {
    return [email, path, needle](Connection &connection) -> QCoro::Task<QList<MailSummary>> {
        co_await select(connection, path);
        std::optional<CommandResult> found;
        try {
            found = co_await connection.execute(searchCommand(true, needle));
        } catch (const core::ImapCommandFailed &) {
            // Typically BADCHARSET: the same search without naming a charset.
        }
        if (!found) {
            found = co_await connection.execute(searchCommand(false, needle));
        }
        auto fetching = fetchNewestFound(connection, *found, email, path);
        co_return co_await std::move(fetching);
    };
}

// Messages whose Message-ID, In-Reply-To or References names one of the ids. HEADER matches substrings, so the
// caller still checks each answer against the ids.
Command relatedSearchCommand(const QStringList &ids) {
    Command command("UID SEARCH");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QByteArray id = ids[i].toUtf8();
        if (i + 1 < ids.size()) {
            command.atom("OR");
        }
        command.atom("OR").atom("HEADER").atom("Message-ID").string(id);
        command.atom("OR").atom("HEADER").atom("In-Reply-To").string(id);
        command.atom("HEADER").atom("References").string(id);
    }
    return command;
}

Operation<QList<MailSummary>> relatedOperation(QString email, QString path, QStringList ids) {
    return [email, path, ids](Connection &connection) -> QCoro::Task<QList<MailSummary>> {
        co_await select(connection, path);
        const auto found = co_await connection.execute(relatedSearchCommand(ids));
        auto fetching = fetchNewestFound(connection, found, email, path);
        co_return co_await std::move(fetching);
    };
}

std::function<domain::MailDetail()> detailJob(QByteArray raw, MailSummary seen) {
    // The raw bytes are handed on, not shared: held by the reading alone, a large body's memory goes back as
    // its text is made.
    return [raw = std::move(raw), seen]() mutable {
        return detailFromMessage(std::move(raw), seen, QDeadlineTimer(kReadingTimeLimit));
    };
}

std::function<QList<domain::DraftAttachment>()> attachmentsJob(QByteArray raw, QList<domain::MailAttachment> wanted) {
    return [raw, wanted] { return attachmentsFromMessage(raw, wanted); };
}

QCoro::Task<std::optional<QByteArray>> fetchWhole(Connection &connection, const QString &path, qint64 uid) {
    co_await select(connection, path);
    const QList<quint32> uids{quint32(uid)};
    const auto result =
        co_await connection.execute(std::move(Command("UID FETCH").sequenceSet(uids).syntax(kWholeMessageItems)));
    co_return wholeMessage(result, uid);
}

[[noreturn]] void throwMessageGone() {
    throw core::StateError(QStringLiteral("Message no longer exists"));
}

Operation<domain::MailDetail> openOperation(MailSummary summary, MailboxService::RawMessageSink keep) {
    return [summary, keep](Connection &connection) -> QCoro::Task<domain::MailDetail> {
        auto raw = co_await fetchWhole(connection, summary.folderPath, summary.uid);
        if (!raw) {
            throwMessageGone();
        }
        if (keep) {
            keep(*raw);
        }
        if (!summary.isSeen) {
            try {
                co_await connection.execute(uidStore(QList<quint32>(1, quint32(summary.uid)), true, kSeen));
            } catch (const core::ImapCommandFailed &error) {
                // A read-only folder refuses; the message was read all the same.
                log.error(QStringLiteral("Could not mark an opened message read"), error);
            }
        }
        co_return co_await onWorker(detailJob(std::move(*raw), summary.copyWith(true)));
    };
}

Operation<QList<domain::DraftAttachment>> downloadOperation(domain::MailDetail detail) {
    return [detail](Connection &connection) -> QCoro::Task<QList<domain::DraftAttachment>> {
        const auto raw = co_await fetchWhole(connection, detail.folderPath, detail.summary.uid);
        if (!raw) {
            co_return QList<domain::DraftAttachment>{};
        }
        co_return co_await onWorker(attachmentsJob(*raw, detail.attachments));
    };
}

using FolderStep = std::function<QCoro::Task<>(Connection &, QList<quint32>)>;

// Per folder: select it and run the step on its UIDs; the first failure ends the whole operation.
Operation<void> perFolderOperation(QList<FolderUids> groups, FolderStep step) {
    return [groups, step](Connection &connection) -> QCoro::Task<> {
        for (const auto &group : groups) {
            co_await select(connection, group.folderPath);
            co_await step(connection, group.uids);
        }
    };
}

FolderStep storeStep(bool add, QByteArray flag) {
    return [add, flag](Connection &connection, QList<quint32> uids) -> QCoro::Task<> {
        co_await connection.execute(uidStore(uids, add, flag));
    };
}

// The Message-ID of each of the UIDs that still exist in the selected folder.
QCoro::Task<QHash<quint32, QByteArray>> messageIdsOf(Connection &connection, QList<quint32> uids) {
    const auto result = co_await connection.execute(
        std::move(Command("UID FETCH").sequenceSet(uids).syntax("(UID BODY.PEEK[HEADER.FIELDS (Message-ID)])")));
    QHash<quint32, QByteArray> ids;
    for (const auto &fetch : untaggedOf<FetchData>(result)) {
        for (const auto &section : fetch.items.sections) {
            if (!fetch.items.uid || !section.data) {
                continue;
            }
            if (const auto id = data::mime::parseHeaderBlock(*section.data).value("Message-ID"); id && !id->isEmpty()) {
                ids.insert(*fetch.items.uid, *id);
            }
        }
    }
    co_return ids;
}

// Whether the selected folder holds a message with this Message-ID.
QCoro::Task<bool> selectedHolds(Connection &connection, QByteArray messageId) {
    const auto result = co_await connection.execute(
        std::move(Command("UID SEARCH").atom("HEADER").atom("Message-ID").string(messageId)));
    for (const auto &data : untaggedOf<SearchData>(result)) {
        if (!data.numbers.isEmpty()) {
            co_return true;
        }
    }
    co_return false;
}

// The same for another folder, which it leaves selected read-only.
QCoro::Task<bool> folderHolds(Connection &connection, QString path, QByteArray messageId) {
    co_await connection.execute(Command("EXAMINE").mailbox(path));
    co_return co_await selectedHolds(connection, messageId);
}

// The UIDs whose message is not in the target yet. Messages without a Message-ID cannot be told apart: they
// are copied (a duplicate is better than a loss). Selects the source folder again before returning.
QCoro::Task<QList<quint32>> notYetIn(Connection &connection, QString source, QList<quint32> uids, QString target) {
    const QHash<quint32, QByteArray> ids = co_await messageIdsOf(connection, uids);
    co_await connection.execute(Command("EXAMINE").mailbox(target));
    QList<quint32> missing;
    for (const quint32 uid : uids) {
        const QByteArray id = ids.value(uid);
        if (!ids.contains(uid)) {
            continue;  // gone from the source: the lost attempt moved it
        }
        bool held = false;
        if (!id.isEmpty()) {
            held = co_await selectedHolds(connection, id);
        }
        if (!held) {
            missing.append(uid);
        }
    }
    co_await select(connection, source);
    co_return missing;
}

// MOVE may be repeated as it is; its fallback may not: COPY twice is two copies. When `checked`, the fallback
// copies only what the target does not hold yet (after a lost answer).
using CheckedFolderStep = std::function<QCoro::Task<>(Connection &, QString, QList<quint32>)>;

CheckedFolderStep moveStep(QString target, bool checked) {
    return [target, checked](Connection &connection, QString source, QList<quint32> uids) -> QCoro::Task<> {
        bool moved = false;
        try {
            // Tried without looking at the capabilities: a refusal leads to the copy below.
            co_await connection.execute(std::move(Command("UID MOVE").sequenceSet(uids).mailbox(target)));
            moved = true;
        } catch (const core::ImapCommandFailed &) {
        }
        if (!moved) {
            QList<quint32> toCopy = uids;
            if (checked) {
                toCopy = co_await notYetIn(connection, source, uids, target);
            }
            if (!toCopy.isEmpty()) {
                co_await connection.execute(std::move(Command("UID COPY").sequenceSet(toCopy).mailbox(target)));
            }
            co_await connection.execute(uidStore(uids, true, kDeleted));
            co_await connection.execute(Command("EXPUNGE"));
        }
    };
}

Operation<void> perFolderMove(QList<FolderUids> groups, CheckedFolderStep step) {
    return [groups, step](Connection &connection) -> QCoro::Task<> {
        for (const auto &group : groups) {
            co_await select(connection, group.folderPath);
            co_await step(connection, group.folderPath, group.uids);
        }
    };
}

FolderStep deleteStep() {
    return [](Connection &connection, QList<quint32> uids) -> QCoro::Task<> {
        co_await connection.execute(uidStore(uids, true, kDeleted));
        co_await connection.execute(Command("EXPUNGE"));
    };
}

Operation<void> appendOperation(QString path, QByteArray message, QList<QByteArray> flags) {
    return [path, message, flags](Connection &connection) -> QCoro::Task<> {
        co_await connection.execute(std::move(Command("APPEND").mailbox(path).flagList(flags).literal(message)));
    };
}

// After a lost answer the message may be stored already: append only when the folder does not hold it.
Operation<void> appendIfAbsentOperation(QString path, QByteArray message, QByteArray messageId,
                                        QList<QByteArray> flags) {
    return [path, message, messageId, flags](Connection &connection) -> QCoro::Task<> {
        if (co_await folderHolds(connection, path, messageId)) {
            co_return;
        }
        co_await connection.execute(std::move(Command("APPEND").mailbox(path).flagList(flags).literal(message)));
    };
}

std::optional<QByteArray> messageIdOfMessage(const QByteArray &message) {
    const auto bounds = data::mime::findHeaderBounds(message);
    auto id = data::mime::parseHeaderBlock(QByteArrayView(message).first(bounds.headerEnd)).value("Message-ID");
    if (!id || id->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return id->trimmed();
}

template <typename T>
using Change = data::mail::ImapSession::Change<T>;

// An APPEND is found again by its Message-ID, which every message the client composes carries. One without it
// cannot be told from a copy that got in: after a lost answer it is reported unsaved rather than stored twice.
Change<void> appendChange(QString path, QByteArray message, QList<QByteArray> flags) {
    const auto id = messageIdOfMessage(message);
    if (!id) {
        return {appendOperation(path, message, flags), [](Connection &) -> QCoro::Task<> {
                    throw core::StateError(QStringLiteral("Unknown whether a message without Message-ID was saved"));
                    co_return;
                }};
    }
    return {appendOperation(path, message, flags), appendIfAbsentOperation(path, message, *id, flags)};
}

Change<void> repeatable(Operation<void> operation) {
    return {operation, operation};
}

}  // namespace

template <typename T, typename Work>
QCoro::Task<T> MailboxService::run(MailAccount account, Work work) {
    auto pool = m_pool;  // this service may be dropped while the operation waits
    if constexpr (std::is_void_v<T>) {
        co_await pool->template run<T>(std::move(account), std::move(work));
    } else {
        co_return co_await pool->template run<T>(std::move(account), std::move(work));
    }
}

QList<FolderUids> groupByFolder(const QList<MailSummary> &summaries) {
    QList<FolderUids> groups;
    QHash<QString, qsizetype> index;
    for (const auto &summary : summaries) {
        auto found = index.constFind(summary.folderPath);
        if (found == index.constEnd()) {
            found = index.insert(summary.folderPath, groups.size());
            groups.push_back({summary.folderPath, {}});
        }
        groups[*found].uids.push_back(quint32(summary.uid));
    }
    return groups;
}

MailboxService::MailboxService(std::shared_ptr<data::mail::ImapSessionPool> pool) : m_pool(std::move(pool)) {}

QCoro::Task<QList<domain::MailFolder>> MailboxService::folders(MailAccount account) {
    return run<QList<domain::MailFolder>>(std::move(account), foldersOperation());
}

QCoro::Task<domain::MessagePage> MailboxService::page(MailAccount account, domain::MailFolder folder,
                                                      std::optional<qint64> before) {
    const QString email = account.email;
    return run<domain::MessagePage>(std::move(account), pageOperation(email, folder.path, before));
}

QCoro::Task<sync::FolderSyncResult> MailboxService::sync(MailAccount account, QString folderPath,
                                                         std::optional<sync::KnownFolder> known,
                                                         sync::SyncOptions options) {
    const QString email = account.email;
    Operation<sync::FolderSyncResult> operation =
        [email, folderPath, known, options](Connection &connection) -> QCoro::Task<sync::FolderSyncResult> {
        co_return co_await sync::syncFolder(connection, email, folderPath, known, options);
    };
    return run<sync::FolderSyncResult>(std::move(account), std::move(operation));
}

QCoro::Task<QList<MailSummary>> MailboxService::search(MailAccount account, domain::MailFolder folder, QString text) {
    const QByteArray needle = text.trimmed().toUtf8();
    if (needle.isEmpty()) {
        return ready(QList<MailSummary>{});
    }
    const QString email = account.email;
    return run<QList<MailSummary>>(std::move(account), searchOperation(email, folder.path, needle));
}

QCoro::Task<QList<MailSummary>> MailboxService::related(MailAccount account, QString folderPath, QStringList ids) {
    if (ids.isEmpty()) {
        return ready(QList<MailSummary>{});
    }
    const QString email = account.email;
    return run<QList<MailSummary>>(std::move(account), relatedOperation(email, std::move(folderPath), std::move(ids)));
}

QCoro::Task<domain::MailDetail> MailboxService::open(MailAccount account, MailSummary summary, RawMessageSink keep) {
    return run<domain::MailDetail>(std::move(account), openOperation(std::move(summary), std::move(keep)));
}

QCoro::Task<domain::MailDetail> MailboxService::read(QByteArray raw, MailSummary summary) {
    return onWorker(detailJob(std::move(raw), std::move(summary)));
}

QCoro::Task<QList<domain::DraftAttachment>> MailboxService::downloadAttachments(MailAccount account,
                                                                                domain::MailDetail detail) {
    if (detail.attachments.isEmpty()) {
        return ready(QList<domain::DraftAttachment>{});
    }
    return run<QList<domain::DraftAttachment>>(std::move(account), downloadOperation(std::move(detail)));
}

QCoro::Task<> MailboxService::setSeen(MailAccount account, QList<MailSummary> summaries, bool seen) {
    return run<void>(std::move(account),
                     repeatable(perFolderOperation(groupByFolder(summaries), storeStep(seen, kSeen))));
}

QCoro::Task<> MailboxService::setFlagged(MailAccount account, QList<MailSummary> summaries, bool flagged) {
    return run<void>(std::move(account),
                     repeatable(perFolderOperation(groupByFolder(summaries), storeStep(flagged, kFlagged))));
}

QCoro::Task<> MailboxService::move(MailAccount account, QList<MailSummary> summaries, QString targetPath) {
    const auto groups = groupByFolder(summaries);
    Change<void> change{perFolderMove(groups, moveStep(targetPath, false)),
                        perFolderMove(groups, moveStep(targetPath, true))};
    return run<void>(std::move(account), std::move(change));
}

QCoro::Task<> MailboxService::deletePermanently(MailAccount account, QList<MailSummary> summaries) {
    return run<void>(std::move(account), repeatable(perFolderOperation(groupByFolder(summaries), deleteStep())));
}

QCoro::Task<> MailboxService::saveToFolder(MailAccount account, QString folderPath, QByteArray message) {
    return run<void>(std::move(account), appendChange(std::move(folderPath), std::move(message), seenFlag()));
}

QCoro::Task<> MailboxService::saveDraft(MailAccount account, QString folderPath, QByteArray message) {
    return run<void>(std::move(account), appendChange(std::move(folderPath), std::move(message), draftFlags()));
}

}  // namespace qm::services
