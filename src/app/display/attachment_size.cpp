/*
 * Formats a byte count for chips: whole kilobytes rounded up below 1 MiB, for example 1025 bytes
 * as 2 KB, and megabytes with one decimal above that.
 */
#include "app/display/attachment_size.h"

namespace qm::app::display {

QString attachmentSizeText(qint64 bytes) {
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = 1024 * 1024;
    if (bytes < kMega) {
        return QStringLiteral("%1 KB").arg((bytes + kKilo - 1) / kKilo);
    }
    return QStringLiteral("%1 MB").arg(double(bytes) / double(kMega), 0, 'f', 1);
}

}  // namespace qm::app::display
