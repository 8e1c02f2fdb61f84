#pragma once

#include "data/imap/response.h"
#include "domain/models/mail_summary.h"

#include <QByteArray>
#include <QString>

namespace qm::services {

// The FETCH items of every list entry: enough for the summary, the classifier and threading, no bodies.
// BODY.PEEK leaves \Seen alone.
extern const QByteArray kSummaryFetchItems;

// A fetched message as the list shows it.
domain::MailSummary summaryFromFetch(const data::imap::FetchData &fetch, const QString &accountEmail,
                                     const QString &folderPath);

// Whether some part, at any depth (attached messages included), is marked as an attachment.
bool hasAttachmentPart(const data::imap::BodyStructure &body);

bool hasFlag(const data::imap::MsgAtt &items, QByteArrayView flag);

}  // namespace qm::services
