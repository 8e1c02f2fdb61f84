#include "data/smtp/smtp_reply.h"

namespace qm::data::smtp {

namespace {

// EHLO replies run to a few dozen lines; anything far beyond that is a broken or hostile peer.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<SmtpReply> SmtpReplyReader::addLine(const QByteArray &line) {
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]) ||
        (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
        throw core::ProtocolError(QStringLiteral("SMTP reply line without a reply code"));
    }
    m_size += line.size();
    if (m_size > kMaxReplyBytes) {
        throw core::ProtocolError(QStringLiteral("SMTP reply too long"));
    }
    m_reply.code = line.left(3).toInt();
    m_reply.lines.append(line.size() > 4 ? line.mid(4) : QByteArray{});
    if (line.size() > 3 && line[3] == '-') {
        return std::nullopt;
    }
    // The last line's code is the reply's code.
    SmtpReply done = std::move(m_reply);
    m_reply = {};
    m_size = 0;
    return done;
}

}  // namespace qm::data::smtp
