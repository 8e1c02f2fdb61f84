#pragma once

#include "data/imap/response.h"

#include <QByteArray>

#include <ostream>

namespace qm::data::imap::test {

// A compact, complete text form of a parsed response, so that a transcript row reads "bytes in, value out".
// Absent optional items are left out; NIL is written NIL; strings are quoted with C escapes.
QByteArray dump(const Response &response);
QByteArray dump(const Envelope &envelope);
QByteArray dump(const BodyStructure &body);

}  // namespace qm::data::imap::test

// Failing comparisons print byte strings as text rather than arrays of characters.
inline void PrintTo(const QByteArray &bytes, std::ostream *os) {
    *os << '"' << bytes.toStdString() << '"';
}
