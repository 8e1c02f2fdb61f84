/*
 * Builds IMAP commands from checked pieces. Command appends each argument to the last entry of
 * m_segments. A literal closes that entry with its size marker and starts a new entry holding the
 * literal's bytes. segments() adds the tag and the final CRLF to a copy, so the same Command can
 * be rendered under any tag. The free helpers choose between quoted string and literal, and
 * compress UID lists into ranges.
 */
#include "data/imap/command.h"

#include "data/imap/modified_utf7.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace qm::data::imap {
namespace {

// Servers bound their command lines (Dovecot at 64 KB); longer strings go as literals.
constexpr qsizetype kMaxQuoted = 4096;

// ATOM-CHAR: printable ASCII except space, the list, literal and quoting characters, the wildcards
// and ']'.
bool isAtomChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f && c != '(' && c != ')' && c != '{' && c != '%' && c != '*' && c != '"' && c != '\\' &&
           c != ']';
}

bool isAtom(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isAtomChar);
}

}  // namespace

bool fitsQuotedString(QByteArrayView bytes) {
    if (bytes.size() > kMaxQuoted) {
        return false;
    }
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // These bytes cannot appear in a quoted string, so data holding them, such as a UTF-8
        // search term, goes as a literal.
        if (u == 0 || u >= 0x80 || c == '\r' || c == '\n') {
            return false;
        }
    }
    return true;
}

QByteArray quotedString(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size() + 2);
    out.append('"');
    for (const char c : bytes) {
        if (c == '"' || c == '\\') {
            out.append('\\');
        }
        out.append(c);
    }
    out.append('"');
    return out;
}

QByteArray sequenceSet(const QList<quint32> &uids) {
    if (uids.isEmpty()) {
        throw std::invalid_argument("an empty UID set");
    }
    QByteArray out;
    qsizetype i = 0;
    while (i < uids.size()) {
        if (uids[i] == 0) {
            throw std::invalid_argument("UID 0 in a UID set");
        }
        qsizetype end = i;
        // A run grows while the next UID is exactly one more; the max check stops the +1 from
        // wrapping to 0, which would let a 0 after the largest UID hide inside a range and escape
        // the UID 0 check.
        while (end + 1 < uids.size() && uids[end] != std::numeric_limits<quint32>::max() &&
               uids[end + 1] == uids[end] + 1) {
            ++end;
        }
        if (!out.isEmpty()) {
            out.append(',');
        }
        out.append(QByteArray::number(uids[i]));
        if (end > i) {
            out.append(':').append(QByteArray::number(uids[end]));
        }
        i = end + 1;
    }
    return out;
}

Command::Command(QByteArrayView name) {
    // Each space-separated word must be an atom, so "UID FETCH" passes, but a double space makes
    // an empty word and throws.
    for (const auto &part : name.toByteArray().split(' ')) {
        if (!isAtom(part)) {
            throw std::invalid_argument("a command name is made of atoms");
        }
    }
    // m_segments starts with one empty entry, so last() always exists.
    m_segments.last().append(name);
}

Command &Command::atom(QByteArrayView atom) {
    if (!isAtom(atom)) {
        throw std::invalid_argument("not an atom");
    }
    m_segments.last().append(' ').append(atom);
    return *this;
}

Command &Command::number(quint64 number) {
    m_segments.last().append(' ').append(QByteArray::number(number));
    return *this;
}

Command &Command::string(QByteArrayView bytes) {
    if (fitsQuotedString(bytes)) {
        m_segments.last().append(' ').append(quotedString(bytes));
    } else {
        appendLiteral(bytes);
    }
    return *this;
}

Command &Command::mailbox(QStringView path) {
    return string(encodeModifiedUtf7(path));
}

Command &Command::sequenceSet(const QList<quint32> &uids) {
    m_segments.last().append(' ').append(imap::sequenceSet(uids));
    return *this;
}

Command &Command::flagList(const QList<QByteArray> &flags) {
    QByteArray list = "(";
    for (const auto &flag : flags) {
        // One leading backslash is allowed for system flags; the rest must be an atom, so \Seen
        // and $Junk pass but a lone backslash throws.
        const QByteArrayView name = flag.startsWith('\\') ? QByteArrayView(flag).sliced(1) : QByteArrayView(flag);
        if (!isAtom(name)) {
            throw std::invalid_argument("not a flag");
        }
        if (list.size() > 1) {
            list.append(' ');
        }
        list.append(flag);
    }
    list.append(')');
    m_segments.last().append(' ').append(list);
    return *this;
}

Command &Command::literal(QByteArrayView bytes) {
    appendLiteral(bytes);
    return *this;
}

Command &Command::syntax(QByteArrayView text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0 || u >= 0x80 || c == '\r' || c == '\n' || c == '{') {
            throw std::invalid_argument("protocol text may not hold line breaks, NUL, 8-bit bytes or literals");
        }
    }
    m_segments.last().append(' ').append(text);
    return *this;
}

void Command::appendLiteral(QByteArrayView bytes) {
    // The server must answer '+' before the literal's bytes, so they start a new segment after the
    // size marker.
    m_segments.last().append(" {").append(QByteArray::number(bytes.size())).append("}\r\n");
    m_segments.append(bytes.toByteArray());
}

QList<QByteArray> Command::segments(QByteArrayView tag) const {
    // IMAP's tag grammar excludes '+'.
    if (!isAtom(tag) || tag.contains('+')) {
        throw std::invalid_argument("not a tag");
    }
    QList<QByteArray> out = m_segments;
    out.first().prepend(' ').prepend(tag);
    out.last().append("\r\n");
    return out;
}

QByteArray Command::toBytes(QByteArrayView tag) const {
    return segments(tag).join();
}

}  // namespace qm::data::imap
