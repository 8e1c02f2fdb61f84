#pragma once

// The mail kept on this computer as the inbox uses it: what is painted before the server answers, and what the
// server's answers and the user's edits write back. Every function takes the store as it is (none: nothing is
// kept) and never throws: the store is a copy, and a failing copy must not cost the user the server's answer.

#include "data/store/mail_store.h"
#include "domain/models/mail_detail.h"
#include "domain/models/mail_folder.h"
#include "domain/models/mail_summary.h"
#include "domain/models/message_page.h"
#include "services/mailbox/folder_sync.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace qm::app::stored {

using Store = std::shared_ptr<data::store::MailStore>;

// The account's folders as last listed, or none when never listed here.
std::optional<QList<domain::MailFolder>> folders(const Store &store, const QString &email);
void keepFolders(const Store &store, const QString &email, const QList<domain::MailFolder> &folders);

// The newest summaries of these sources, newest first: one short read per folder, merged.
QList<domain::MailSummary> firstPage(const Store &store, const QList<domain::MailSource> &sources, int limit);

// What is known of a folder, for its next sync: none when it was never synced here.
std::optional<services::sync::KnownFolder> known(const Store &store, const QString &email, const QString &path);
// A sync's result, with the folder's new state, in one transaction. False when it could not be kept.
bool keepSync(const Store &store, const QString &email, const QString &path, const services::sync::FolderDelta &delta);
// The newest kept summaries of one folder.
QList<domain::MailSummary> newest(const Store &store, const QString &email, const QString &path, int limit);
// Older pages next to the kept ones: new rows and fresh flags, nothing removed. Only for folders synced here,
// and never scattered rows (search hits): the kept part of a folder has no gaps, which the sync relies on.
void keepSummaries(const Store &store, const QList<domain::MailSummary> &summaries);

// The user's edits as the list applies them.
void keepFlags(const Store &store, const QList<domain::MailSummary> &summaries);
void forget(const Store &store, const QList<domain::MailSummary> &summaries);

// A message as downloaded, and the words it is found by.
void keepMessage(const Store &store, const domain::MailSummary &summary, const QByteArray &raw,
                 const domain::MailDetail &detail);
// The downloaded message, when it is kept.
std::optional<QByteArray> message(const Store &store, const domain::MailSummary &summary);

// Local search hits among these sources, newest first.
QList<domain::MailSummary> search(const Store &store, const QList<domain::MailSource> &sources, const QString &text,
                                  int limit);

// Signing out: everything of the account, a few messages per call (one short transaction), so the event loop
// runs between calls. True while some remain.
bool forgetAccountPart(const Store &store, const QString &email);

}  // namespace qm::app::stored
