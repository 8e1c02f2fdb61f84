#pragma once

#include <QString>
#include <QtGlobal>

namespace qm::app::display {

// Size of an attachment as chips show it: whole kilobytes rounded up below one megabyte ("1 KB" for a single
// byte), megabytes with one decimal from there ("1.0 MB").
QString attachmentSizeText(qint64 bytes);

}  // namespace qm::app::display
