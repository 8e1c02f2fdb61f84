#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

namespace qm::data::imap {

// A command under construction. Each argument goes in through a method that knows its syntax, so text from
// a caller (a password, a search term, a folder name) never reaches the wire unquoted. Misuse (an empty UID
// set, an atom with a space) is a programming error and throws std::invalid_argument.
class Command {
public:
    // `name` is one or more atoms: "LOGIN", "UID FETCH".
    explicit Command(QByteArrayView name);

    // An atom the caller vouches for, checked against ATOM-CHAR ("INBOX", "CHARSET", "UTF-8").
    Command &atom(QByteArrayView atom);
    Command &number(quint64 number);
    // An astring or string: a quoted string when the bytes allow it, else a synchronising literal.
    Command &string(QByteArrayView bytes);
    // A mailbox path: modified UTF-7, sent as a quoted string.
    Command &mailbox(QStringView path);
    // A UID set (see sequenceSet()).
    Command &sequenceSet(const QList<quint32> &uids);
    // "(" flag *(SP flag) ")", each flag checked ("\Seen", "$Junk").
    Command &flagList(const QList<QByteArray> &flags);
    // Always a synchronising literal (the message of an APPEND).
    Command &literal(QByteArrayView bytes);
    // Fixed protocol text written by this program, such as a FETCH item list. Never pass data through it:
    // it refuses line breaks, NUL, 8-bit bytes and literal markers, but cannot know what the text means.
    Command &syntax(QByteArrayView text);

    // The bytes to send, split where the server must answer "+" before the client goes on: every segment but
    // the last ends with a literal's "{n}\r\n", the next begins with its bytes; the last ends with CRLF.
    QList<QByteArray> segments(QByteArrayView tag) const;
    // The same as one block, for tests and for commands without literals.
    QByteArray toBytes(QByteArrayView tag) const;

private:
    void appendLiteral(QByteArrayView bytes);

    QList<QByteArray> m_segments{QByteArray()};
};

// Whether bytes can go as a quoted string: 7-bit, no NUL, CR or LF, and short enough for any server's line.
bool fitsQuotedString(QByteArrayView bytes);
// The quoted form: DQUOTE, bytes with " and \ escaped, DQUOTE.
QByteArray quotedString(QByteArrayView bytes);

// A sequence set of UIDs in the order given, with each run of consecutive increasing UIDs written as a range:
// [1, 2, 3, 7, 9, 10] gives "1:3,7,9:10" and [9, 4] gives "9,4".
QByteArray sequenceSet(const QList<quint32> &uids);

}  // namespace qm::data::imap
