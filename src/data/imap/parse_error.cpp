/*
 * Builds the exception message from the reason, stream offset and column only; the offending line
 * is stored apart and never enters the message.
 */
#include "data/imap/parse_error.h"

namespace qm::data::imap {

ParseError::ParseError(const QString &reason, qint64 offset, QByteArray line, qsizetype column)
    : core::ProtocolError(
          QStringLiteral("IMAP response unreadable at byte %1 (column %2): %3").arg(offset).arg(column).arg(reason)),
      m_reason(reason),
      m_offset(offset),
      m_line(std::move(line)),
      m_column(column) {}

}  // namespace qm::data::imap
