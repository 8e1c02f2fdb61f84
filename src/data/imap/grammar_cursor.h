#pragma once

#include "data/imap/parse_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace qm::data::imap::detail {

// Reads the lexical pieces of RFC 3501 from one framed response (its lines and literal data, ending in
// CRLF). Every failure is a ParseError pointing at the byte where the grammar broke.
class Cursor {
public:
    Cursor(QByteArrayView data, qint64 streamOffset, int maxDepth)
        : m_data(data), m_streamOffset(streamOffset), m_maxDepth(maxDepth) {}

    qsizetype pos() const { return m_pos; }
    QByteArrayView data() const { return m_data; }
    char peek() const { return m_pos < m_data.size() ? m_data[m_pos] : '\0'; }
    char peekAt(qsizetype ahead) const { return m_pos + ahead < m_data.size() ? m_data[m_pos + ahead] : '\0'; }
    // True when only the final CRLF is left.
    bool atLineEnd() const { return m_pos == m_data.size() - 2 && peek() == '\r'; }

    void advance() { ++m_pos; }
    void skipTo(qsizetype pos) { m_pos = pos; }

    [[noreturn]] void fail(const char *reason) const { failAt(m_pos, reason); }
    [[noreturn]] void failAt(qsizetype pos, const char *reason) const;

    bool skip(char c);
    void expect(char c);
    void sp() { expect(' '); }
    void crlf();

    // 1*ATOM-CHAR (8-bit bytes allowed, as servers with UTF8=ACCEPT send them).
    QByteArrayView atom();
    // 1*ASTRING-CHAR: an atom that may also hold "]" and, in LIST replies, the wildcards "%" and "*".
    QByteArrayView astringAtom();
    // An atom, upper-cased, for comparing keywords.
    QByteArray keyword();
    // A keyword only when it is one of those the caller expects next; does not move otherwise.
    bool skipKeyword(QByteArrayView upper);

    quint64 number64();
    quint32 number();
    quint32 nzNumber();

    QByteArray quoted();
    QByteArray literal();
    QByteArray string();  // quoted / literal
    std::optional<QByteArray> nstring();
    QByteArray astring();
    bool skipNil();

    // flag = "\" atom / atom, plus "\*" where PERMANENTFLAGS allows it.
    QByteArray flag();
    // "(" [flag *(SP flag)] ")"
    QList<QByteArray> flagList();

    // Remaining text of the line (resp-text's text); stops at the final CRLF.
    QByteArray text();

    // Skips one value of any shape (for items the client does not read).
    void skipValue();

    // Bounded nesting of parenthesised lists.
    void enter();
    void leave() { --m_depth; }

private:
    QByteArrayView m_data;
    qint64 m_streamOffset;
    int m_maxDepth;
    int m_depth = 0;
    qsizetype m_pos = 0;
};

// RAII guard for one level of nesting.
class Nesting {
public:
    explicit Nesting(Cursor &cursor) : m_cursor(cursor) { m_cursor.enter(); }
    ~Nesting() { m_cursor.leave(); }
    Nesting(const Nesting &) = delete;
    Nesting &operator=(const Nesting &) = delete;

private:
    Cursor &m_cursor;
};

// A ParseError at `pos` of a framed response that starts at `streamOffset`.
ParseError makeParseError(QByteArrayView data, qint64 streamOffset, qsizetype pos, const char *reason);

}  // namespace qm::data::imap::detail
