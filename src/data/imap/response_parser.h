#pragma once

#include "data/imap/parse_error.h"
#include "data/imap/response.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace qm::data::imap {

// Bounds that keep a hostile or broken server from exhausting memory or the stack.
struct ParserLimits {
    // One literal, and all literals of one response together (a 50 MB message must fit).
    qint64 maxLiteralSize = qint64(256) << 20;
    // The protocol text of one response: its lines without their literal data. A SEARCH over a huge folder
    // is the longest real one.
    qsizetype maxLineLength = qsizetype(16) << 20;
    // Parenthesised lists inside lists (BODYSTRUCTURE of nested messages is the deepest real case).
    int maxDepth = 100;
};

// Turns the bytes a server sends into typed responses. Bytes may arrive in any chunking: a line in pieces, a
// literal split at any byte. Work is linear in the input: a partial response is never scanned twice.
class ResponseParser {
public:
    explicit ResponseParser(ParserLimits limits = {}) : m_limits(limits) {}

    void feed(QByteArrayView bytes);

    // The next complete response, or none until more bytes arrive. A response that breaks the grammar is
    // dropped and raises ParseError, and the next call goes on after it. A stream whose framing is broken (a
    // literal count that is too large, a line over the limit) raises ParseError on this and every later call.
    std::optional<Response> next();

    // Bytes fed but not yet returned as responses.
    qsizetype bufferedBytes() const { return m_buffer.size() - m_start; }

private:
    [[noreturn]] void breakStream(qsizetype pos, const char *reason);
    // The count of a literal announced at the end of the line [m_lineStart, cr), if any.
    std::optional<quint64> literalAtLineEnd(qsizetype cr, qsizetype *brace) const;
    void compact();

    ParserLimits m_limits;
    QByteArray m_buffer;
    qint64 m_discarded = 0;      // stream offset of m_buffer[0]
    qsizetype m_start = 0;       // first byte of the response being framed
    qsizetype m_lineStart = 0;   // first byte of its current line
    qsizetype m_searchFrom = 0;  // where the search for that line's end resumes
    bool m_inLiteral = false;
    qsizetype m_literalEnd = 0;  // end of the literal being received (may lie beyond the buffer)
    qint64 m_literalTotal = 0;   // literal bytes of the response so far
    std::optional<ParseError> m_broken;
};

}  // namespace qm::data::imap
