#include "data/imap/response_parser.h"

#include "data/imap/grammar_cursor.h"
#include "data/imap/response_grammar.h"

#include <algorithm>
#include <limits>

namespace qm::data::imap {
namespace {

// Past this the buffer's spare capacity is returned once it is empty.
constexpr qsizetype kKeepCapacity = qsizetype(4) << 20;
// The most buffer reserved ahead of a literal's bytes.
constexpr qsizetype kMaxReserve = qsizetype(64) << 20;

}  // namespace

void ResponseParser::feed(QByteArrayView bytes) {
    m_buffer.append(bytes);
}

std::optional<Response> ResponseParser::next() {
    if (m_broken) {
        throw *m_broken;
    }
    for (;;) {
        if (m_inLiteral) {
            if (m_buffer.size() < m_literalEnd) {
                return std::nullopt;
            }
            m_inLiteral = false;
            m_lineStart = m_searchFrom = m_literalEnd;
        }
        // A line ends at CRLF. Some servers end lines with a bare LF: read leniently, as if it were CRLF
        // (otherwise the line would never end and the command would wait for its time-out).
        qsizetype lf = m_buffer.indexOf('\n', m_searchFrom);
        if (lf >= 0 && (lf == m_lineStart || m_buffer[lf - 1] != '\r')) {
            m_buffer.insert(lf, '\r');
            --m_discarded;  // later stream offsets stay those of the server's bytes
            ++lf;
        }
        // The protocol text of one response (its literal data not counted) is bounded as a whole, so that
        // endless short lines joined by empty literals cannot grow it either.
        const qint64 allowance = m_limits.maxLineLength - ((m_lineStart - m_start) - m_literalTotal);
        if (lf < 0) {
            m_searchFrom = m_buffer.size();
            if (m_buffer.size() - m_lineStart > allowance) {
                breakStream(m_lineStart + allowance, "line too long");
            }
            return std::nullopt;
        }
        if (lf - 1 - m_lineStart > allowance) {
            breakStream(m_lineStart + allowance, "line too long");
        }
        qsizetype brace = 0;
        if (const auto count = literalAtLineEnd(lf - 1, &brace)) {
            if (*count > quint64(m_limits.maxLiteralSize) ||
                m_literalTotal + qint64(*count) > m_limits.maxLiteralSize) {
                breakStream(brace, "literal too large");
            }
            m_literalTotal += qint64(*count);
            m_inLiteral = true;
            m_literalEnd = lf + 1 + qsizetype(*count);
            if (*count > quint64(kKeepCapacity)) {
                // Grow once rather than by doubling; an announced size is only a claim, so not all at once.
                compact();
                m_buffer.reserve(std::min(m_literalEnd + kKeepCapacity, m_buffer.size() + kMaxReserve));
            }
            continue;
        }

        const QByteArrayView data(m_buffer.constData() + m_start, lf + 1 - m_start);
        const qint64 offset = m_discarded + m_start;
        m_start = m_lineStart = m_searchFrom = lf + 1;
        m_literalTotal = 0;
        detail::Cursor cursor(data, offset, m_limits.maxDepth);
        try {
            Response response = detail::parseResponse(cursor);
            compact();
            return response;
        } catch (...) {
            compact();
            throw;
        }
    }
}

std::optional<quint64> ResponseParser::literalAtLineEnd(qsizetype cr, qsizetype *brace) const {
    // "{" number ["+"] "}" just before the CRLF
    qsizetype i = cr - 1;
    if (i < m_lineStart || m_buffer[i] != '}') {
        return std::nullopt;
    }
    --i;
    if (i >= m_lineStart && m_buffer[i] == '+') {
        --i;
    }
    const qsizetype lastDigit = i;
    while (i >= m_lineStart && m_buffer[i] >= '0' && m_buffer[i] <= '9') {
        --i;
    }
    if (i == lastDigit || i < m_lineStart || m_buffer[i] != '{') {
        return std::nullopt;
    }
    *brace = i;
    quint64 count = 0;
    for (qsizetype d = i + 1; d <= lastDigit; ++d) {
        const quint64 digit = quint64(m_buffer[d] - '0');
        if (count > (std::numeric_limits<quint64>::max() - digit) / 10) {
            return std::numeric_limits<quint64>::max();  // refused by the size check
        }
        count = count * 10 + digit;
    }
    return count;
}

void ResponseParser::breakStream(qsizetype pos, const char *reason) {
    const QByteArrayView response = QByteArrayView(m_buffer).sliced(m_start);
    m_broken = detail::makeParseError(response, m_discarded + m_start, pos - m_start, reason);
    throw *m_broken;
}

void ResponseParser::compact() {
    if (m_start == m_buffer.size()) {
        m_discarded += m_start;
        if (m_buffer.capacity() > kKeepCapacity) {
            m_buffer.clear();
        } else {
            m_buffer.truncate(0);
        }
    } else if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_discarded += m_start;
        m_buffer.remove(0, m_start);
    } else {
        return;
    }
    m_lineStart -= m_start;
    m_searchFrom -= m_start;
    m_literalEnd -= m_start;
    m_start = 0;
}

}  // namespace qm::data::imap
