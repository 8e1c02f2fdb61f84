#pragma once

#include "core/errors/errors.h"

#include <QByteArray>

namespace qm::data::imap {

// A response the client cannot read. It is a ProtocolError, so the connection and the retry rule treat it
// as a protocol failure; it also says where the fault is. The message holds the reason and the position
// only; the offending line (which may hold message content) is kept apart for tests and debugging.
class ParseError : public core::ProtocolError {
public:
    ParseError(const QString &reason, qint64 offset, QByteArray line, qsizetype column);

    // Byte offset in the whole stream fed to the parser.
    qint64 offset() const { return m_offset; }
    // The protocol line holding the offending byte (at most ~200 bytes of it) and the byte's column there.
    const QByteArray &line() const { return m_line; }
    qsizetype column() const { return m_column; }
    const QString &reason() const { return m_reason; }

    const char *typeName() const noexcept override { return "ImapParseError"; }

private:
    QString m_reason;
    qint64 m_offset;
    QByteArray m_line;
    qsizetype m_column;
};

}  // namespace qm::data::imap
