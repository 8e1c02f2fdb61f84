#pragma once

#include "core/errors/errors.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace qm::data::smtp {

// One server reply: the code and every line of a multi-line reply ("250-a", "250-b", "250 c").
// The text stays inside the SMTP client: it is never logged and never shown.
struct SmtpReply {
    int code = 0;
    QList<QByteArray> lines;  // without their reply codes and CRLF

    bool isPositive() const { return code >= 200 && code < 400; }
    bool isFailure() const { return code >= 400 && code < 600; }
};

// A 4xx/5xx reply, or the local "500 no recipients". The message names the code and our own step,
// never the server's words; `code()` lets callers tell temporary (4xx) from permanent (5xx) refusals.
class SmtpReplyFailure : public core::SmtpReplyError {
public:
    SmtpReplyFailure(int code, const QString &step)
        : core::SmtpReplyError(QString::number(code) + u' ' + step), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// Reads a reply one line at a time (RFC 5321 4.2: Reply-code ["-" / SP] text). Throws ProtocolError for a
// line that does not start with a three-digit code or that makes the reply too long.
class SmtpReplyReader {
public:
    // The finished reply after its last line, none while continuation lines are still expected.
    std::optional<SmtpReply> addLine(const QByteArray &line);

private:
    SmtpReply m_reply;
    qsizetype m_size = 0;
};

}  // namespace qm::data::smtp
