#pragma once

#include "domain/models/compose_draft.h"

#include <QList>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace qm::ui {

// What came of adding files to a draft.
struct LoadedAttachments {
    QList<domain::DraftAttachment> attachments;  // in the order chosen
    bool overLimit = false;                      // at least one file was left out for the size limit
    bool failed = false;                         // at least one file could not be read
};

// Reads chosen files for a draft that already carries `attached` bytes. Each file's size is checked before it is
// read: a file that would take the total over the limit is left out unread, so a multi-gigabyte file never
// reaches memory. The reading runs on a worker, so a slow disk does not freeze the window. Failures are logged
// on the "Compose" channel and reported in the result, never thrown.
QCoro::Task<LoadedAttachments> loadAttachments(QStringList paths, qint64 attached);

}  // namespace qm::ui
