#pragma once

#include "data/mail/imap_session_pool.h"
#include "domain/models/compose_draft.h"
#include "domain/models/mail_account.h"
#include "domain/models/mail_detail.h"
#include "domain/models/mail_folder.h"
#include "domain/models/mail_summary.h"
#include "domain/models/message_page.h"
#include "services/mailbox/folder_sync.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qm::services {

// Everything the client reads from and changes in an account's mailboxes. Each call is one operation on the
// account's session, so no other command of that account interleaves with it. Session errors (missing
// password, network failure after the one reconnect, a NO from the server) reach the caller unchanged.
class MailboxService {
public:
    static constexpr int kPageSize = 40;
    static constexpr int kSearchLimit = 100;

    explicit MailboxService(std::shared_ptr<data::mail::ImapSessionPool> pool);

    // Selectable folders with their roles: inbox, drafts, sent, archive, junk, trash, then the rest by name.
    QCoro::Task<QList<domain::MailFolder>> folders(domain::MailAccount account);

    // Up to 40 messages by sequence number, newest first, below `before` (the whole folder when absent).
    QCoro::Task<domain::MessagePage> page(domain::MailAccount account, domain::MailFolder folder,
                                          std::optional<qint64> before = std::nullopt);

    // Brings the newest part of a folder up to date from what the client knows of it (see sync::syncFolder).
    QCoro::Task<sync::FolderSyncResult> sync(domain::MailAccount account, QString folderPath,
                                             std::optional<sync::KnownFolder> known, sync::SyncOptions options = {});

    // Messages whose From, To or Subject holds the text; at most the 100 with the highest UIDs, in the
    // server's order. Blank text gives nothing without asking the server.
    QCoro::Task<QList<domain::MailSummary>> search(domain::MailAccount account, domain::MailFolder folder,
                                                   QString text);

    // Messages of the folder whose Message-ID, In-Reply-To or References contains one of the ids (a substring
    // match, as the server searches); at most the 100 with the highest UIDs. No ids gives nothing without asking.
    QCoro::Task<QList<domain::MailSummary>> related(domain::MailAccount account, QString folderPath, QStringList ids);

    // Gets the message as downloaded, to keep it on this computer.
    using RawMessageSink = std::function<void(const QByteArray &raw)>;

    // Downloads the whole message and marks it read. StateError when it is gone from the folder.
    QCoro::Task<domain::MailDetail> open(domain::MailAccount account, domain::MailSummary summary,
                                         RawMessageSink keep = {});
    // Reads a message kept on this computer as `open` reads a downloaded one, off the event loop's thread.
    static QCoro::Task<domain::MailDetail> read(QByteArray raw, domain::MailSummary summary);

    // The attachment contents of an opened message, for forwarding. Parts no longer found are skipped.
    QCoro::Task<QList<domain::DraftAttachment>> downloadAttachments(domain::MailAccount account,
                                                                    domain::MailDetail detail);

    // The changes below group the summaries per folder (in the order folders first appear) and stop at the
    // first failure: folders before it keep their change, later ones are not touched.
    QCoro::Task<> setSeen(domain::MailAccount account, QList<domain::MailSummary> summaries, bool seen);
    QCoro::Task<> setFlagged(domain::MailAccount account, QList<domain::MailSummary> summaries, bool flagged);
    // MOVE, or COPY + \Deleted + EXPUNGE when the server refuses MOVE.
    QCoro::Task<> move(domain::MailAccount account, QList<domain::MailSummary> summaries, QString targetPath);
    // \Deleted then EXPUNGE, which also removes whatever else in the folder was already marked \Deleted.
    QCoro::Task<> deletePermanently(domain::MailAccount account, QList<domain::MailSummary> summaries);

    // Appends a rendered message to the folder, marked \Seen. Never stored twice: when the answer is lost, the
    // folder is searched for the message's Message-ID on a new connection before appending again (a message
    // without one then fails with StateError).
    QCoro::Task<> saveToFolder(domain::MailAccount account, QString folderPath, QByteArray message);
    // The same, marked \Draft and \Seen: a message kept for the user to send later.
    QCoro::Task<> saveDraft(domain::MailAccount account, QString folderPath, QByteArray message);

private:
    // `work` is an ImapSession::Operation<T> or Change<T>.
    template <typename T, typename Work>
    QCoro::Task<T> run(domain::MailAccount account, Work work);

    std::shared_ptr<data::mail::ImapSessionPool> m_pool;
};

// The UIDs of the summaries per folder: folders in order of first appearance, UIDs in input order.
struct FolderUids {
    QString folderPath;
    QList<quint32> uids;
};
QList<FolderUids> groupByFolder(const QList<domain::MailSummary> &summaries);

}  // namespace qm::services
