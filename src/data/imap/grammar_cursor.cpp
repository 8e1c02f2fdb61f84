/*
 * Provides the IMAP grammar primitives over one complete response held in a byte view. Each method
 * reads one token at m_pos, advances past it and returns it, or throws a ParseError through
 * failAt. makeParseError turns a position into a message with its stream offset and an excerpt of
 * at most 200 bytes of the offending line. A 256-entry class table decides which bytes may appear
 * in atoms and astrings, and enter bounds list nesting by m_maxDepth.
 */
#include "data/imap/grammar_cursor.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qm::data::imap::detail {
namespace {

// Bit flags, so one table byte can carry both classes.
enum CharClass : quint8 {
    kAtom = 1,     // ATOM-CHAR
    kAstring = 2,  // ASTRING-CHAR plus list-wildcards
};

// A byte is excluded from both classes when it is a control byte or one of the listed specials;
// then "]", "%" and "*" are let back into astrings only. So "A" is in both, "]" only in astrings,
// "{" in neither, and bytes of 0x80 and above are in both.
constexpr std::array<quint8, 256> makeClasses() {
    std::array<quint8, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool ctl = c < 0x20 || c == 0x7f;
        const bool special =
            c == '(' || c == ')' || c == '{' || c == ' ' || c == '%' || c == '*' || c == '"' || c == '\\' || c == ']';
        if (!ctl && !special) {
            table[c] = kAtom | kAstring;
        }
    }
    table[']'] = kAstring;
    table['%'] = kAstring;
    table['*'] = kAstring;
    return table;
}
constexpr auto kClasses = makeClasses();

bool isAtomChar(char c) {
    return kClasses[static_cast<unsigned char>(c)] & kAtom;
}
bool isAstringChar(char c) {
    return kClasses[static_cast<unsigned char>(c)] & kAstring;
}

constexpr qsizetype kExcerpt = 200;

}  // namespace

// The position is clamped into the data, then the excerpt is cut from its line: with pos 150 on a
// line spanning bytes 0 to 400, from is 50, to is 250, and the caret column is 100.
ParseError makeParseError(QByteArrayView data, qint64 streamOffset, qsizetype pos, const char *reason) {
    pos = std::clamp<qsizetype>(pos, 0, data.size());
    qsizetype lineStart = pos;
    while (lineStart > 0 && data[lineStart - 1] != '\n') {
        --lineStart;
    }
    qsizetype lineEnd = pos;
    while (lineEnd < data.size() && data[lineEnd] != '\r' && data[lineEnd] != '\n') {
        ++lineEnd;
    }
    const qsizetype from = std::max(lineStart, pos - kExcerpt / 2);
    const qsizetype to = std::min(lineEnd, from + kExcerpt);
    return ParseError(QString::fromLatin1(reason), streamOffset + pos,
                      data.sliced(from, std::max<qsizetype>(to, from) - from).toByteArray(), pos - from);
}

void Cursor::failAt(qsizetype pos, const char *reason) const {
    throw makeParseError(m_data, m_streamOffset, pos, reason);
}

// Advances only on a match; at the end of the data it returns false.
bool Cursor::skip(char c) {
    if (m_pos < m_data.size() && m_data[m_pos] == c) {
        ++m_pos;
        return true;
    }
    return false;
}

void Cursor::expect(char c) {
    if (!skip(c)) {
        switch (c) {
            case ' ':
                fail("expected a space");
            case '(':
                fail("expected \"(\"");
            case ')':
                fail("expected \")\"");
            case ']':
                fail("expected \"]\"");
            case '"':
                fail("expected a quoted string");
            default:
                fail("unexpected byte");
        }
    }
}

void Cursor::crlf() {
    if (!atLineEnd()) {
        fail("expected the end of the line");
    }
    m_pos += 2;
}

// The returned view points into m_data and stays valid only as long as that data does.
QByteArrayView Cursor::atom() {
    const qsizetype start = m_pos;
    while (m_pos < m_data.size() && isAtomChar(m_data[m_pos])) {
        ++m_pos;
    }
    if (m_pos == start) {
        fail("expected an atom");
    }
    return m_data.sliced(start, m_pos - start);
}

QByteArrayView Cursor::astringAtom() {
    const qsizetype start = m_pos;
    while (m_pos < m_data.size() && isAstringChar(m_data[m_pos])) {
        ++m_pos;
    }
    if (m_pos == start) {
        fail("expected a string");
    }
    return m_data.sliced(start, m_pos - start);
}

// Uppercased so callers compare keywords without regard to case.
QByteArray Cursor::keyword() {
    return atom().toByteArray().toUpper();
}

// Matches only a whole atom: "NIL" matches before ")" or at the end, but not the start of "NILS";
// upper must already be uppercase.
bool Cursor::skipKeyword(QByteArrayView upper) {
    const qsizetype end = m_pos + upper.size();
    if (end > m_data.size() || (end < m_data.size() && isAtomChar(m_data[end])) ||
        m_data.sliced(m_pos, upper.size()).compare(upper, Qt::CaseInsensitive) != 0) {
        return false;
    }
    m_pos = end;
    return true;
}

// The check before each step rejects any value where value * 10 + digit would exceed the 64-bit
// maximum; errors point at the number's first digit.
quint64 Cursor::number64() {
    const qsizetype start = m_pos;
    quint64 value = 0;
    while (m_pos < m_data.size() && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
        const quint64 digit = quint64(m_data[m_pos] - '0');
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10) {
            failAt(start, "number too large");
        }
        value = value * 10 + digit;
        ++m_pos;
    }
    if (m_pos == start) {
        fail("expected a number");
    }
    return value;
}

quint32 Cursor::number() {
    const qsizetype start = m_pos;
    const quint64 value = number64();
    if (value > std::numeric_limits<quint32>::max()) {
        failAt(start, "number too large");
    }
    return quint32(value);
}

quint32 Cursor::nzNumber() {
    const qsizetype start = m_pos;
    const quint32 value = number();
    if (value == 0) {
        failAt(start, "expected a non-zero number");
    }
    return value;
}

// Copies the runs between escapes in one piece; a backslash takes the next byte as is, so "a\"b"
// yields a"b, but CR, LF and NUL are rejected escaped or not.
QByteArray Cursor::quoted() {
    expect('"');
    QByteArray out;
    qsizetype runStart = m_pos;
    for (;;) {
        if (m_pos >= m_data.size()) {
            fail("unterminated quoted string");
        }
        const char c = m_data[m_pos];
        if (c == '"') {
            out.append(m_data.sliced(runStart, m_pos - runStart));
            ++m_pos;
            return out;
        }
        if (c == '\r' || c == '\n' || c == '\0') {
            fail("line break or NUL in a quoted string");
        }
        if (c == '\\') {
            out.append(m_data.sliced(runStart, m_pos - runStart));
            ++m_pos;
            const char escaped = peek();
            if (escaped == '\r' || escaped == '\n' || escaped == '\0' || m_pos >= m_data.size()) {
                fail("bad escape in a quoted string");
            }
            out.append(escaped);
            ++m_pos;
            runStart = m_pos;
            continue;
        }
        ++m_pos;
    }
}

// Reads "{5}\r\nhello" as hello; the "~" of literal8 and the "+" of a non-synchronising literal
// are accepted and dropped.
QByteArray Cursor::literal() {
    const qsizetype start = m_pos;
    skip('~');  // literal8 (RFC 3516)
    expect('{');
    const quint64 size = number64();
    skip('+');
    expect('}');
    if (!(peek() == '\r' && peekAt(1) == '\n')) {
        fail("a literal's count must end the line");
    }
    m_pos += 2;
    // The framing guarantees the bytes are there and that the line goes on after them.
    if (size > quint64(m_data.size() - 2 - m_pos)) {
        failAt(start, "literal runs past the response");
    }
    const QByteArray bytes = m_data.sliced(m_pos, qsizetype(size)).toByteArray();
    m_pos += qsizetype(size);
    return bytes;
}

QByteArray Cursor::string() {
    const char c = peek();
    if (c == '"') {
        return quoted();
    }
    if (c == '{' || c == '~') {
        return literal();
    }
    fail("expected a string");
}

// NIL gives nullopt, distinct from an empty string.
std::optional<QByteArray> Cursor::nstring() {
    if (skipNil()) {
        return std::nullopt;
    }
    return string();
}

// The atom form also accepts "]", "%" and "*".
QByteArray Cursor::astring() {
    const char c = peek();
    if (c == '"' || c == '{' || c == '~') {
        return string();
    }
    return astringAtom().toByteArray();
}

bool Cursor::skipNil() {
    return skipKeyword("NIL");
}

// Returns the flag's raw bytes with its backslash: "\*", "\Seen" or a plain keyword.
QByteArray Cursor::flag() {
    const qsizetype start = m_pos;
    if (skip('\\')) {
        if (!skip('*')) {
            atom();
        }
    } else {
        atom();
    }
    return m_data.sliced(start, m_pos - start).toByteArray();
}

// "()" yields an empty list; otherwise flags are separated by single spaces.
QList<QByteArray> Cursor::flagList() {
    Nesting nesting(*this);
    expect('(');
    QList<QByteArray> flags;
    if (skip(')')) {
        return flags;
    }
    do {
        flags.append(flag());
    } while (skip(' '));
    expect(')');
    return flags;
}

// Reads up to the last two bytes, taken as the closing CRLF, and rejects CR, LF or NUL before
// them.
QByteArray Cursor::text() {
    const qsizetype end = m_data.size() - 2;
    const qsizetype start = m_pos;
    for (; m_pos < end; ++m_pos) {
        const char c = m_data[m_pos];
        if (c == '\r' || c == '\n' || c == '\0') {
            fail("line break or NUL in a text");
        }
    }
    return m_data.sliced(start, m_pos - start).toByteArray();
}

// Skips one value of any shape; each list level holds a Nesting guard, so deep nesting ends in a
// ParseError instead of unbounded recursion.
void Cursor::skipValue() {
    const char c = peek();
    if (c == '(') {
        Nesting nesting(*this);
        ++m_pos;
        if (skip(')')) {
            return;
        }
        do {
            skipValue();
        } while (skip(' '));
        expect(')');
    } else if (c == '"') {
        quoted();
    } else if (c == '{' || c == '~') {
        literal();
    } else if (c == '\\') {
        flag();
    } else {
        astringAtom();
    }
}

// With a limit of 16, entering the 17th level fails.
void Cursor::enter() {
    if (++m_depth > m_maxDepth) {
        fail("lists nested too deeply");
    }
}

}  // namespace qm::data::imap::detail
