#pragma once

#include "domain/models/compose_draft.h"
#include "domain/models/mail_detail.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>

namespace qm::services {

// A whole message (as BODY[] brought it) read into the detail of an opened message. Pure: safe on a worker.
// Past the deadline it stops sizing files and collecting inline parts and says so (`readPartly`): the texts
// and what was read by then are shown. Handed over (moved in, held by nobody else), the bytes of a large text
// body go back to the system as its text is made, so that the two are never held in full at once.
domain::MailDetail detailFromMessage(QByteArray raw, const domain::MailSummary &seenSummary,
                                     QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

// The contents of the detail's attachments found in the message, in the detail's order; parts that are
// gone or empty are skipped. Pure as well.
QList<domain::DraftAttachment> attachmentsFromMessage(const QByteArray &raw,
                                                      const QList<domain::MailAttachment> &wanted);

}  // namespace qm::services
