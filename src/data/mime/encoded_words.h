#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qm::data::mime {

// Undoes RFC 2047 encoded words ("=?charset?B|Q?text?="). Blanks between two adjacent encoded words are
// dropped; adjacent words in one charset are decoded together (a character may be split across them).
// A word in an unknown charset, or one that is not well formed, stays as written.
QString decodeEncodedWords(QStringView text);
// The same over raw header bytes (8-bit bytes read as UTF-8, or Latin-1 when they are not UTF-8).
QString decodeEncodedWords(QByteArrayView raw);

// An unstructured header value (a subject) ready to follow "Name: ". Line breaks in the text are turned
// into spaces, so the value can never start a new header line. ASCII text is folded at blanks; any other
// text becomes RFC 2047 "Q" words in UTF-8, split so that no line exceeds 76 characters.
QByteArray encodeUnstructuredHeader(QStringView text, int nameLength);

}  // namespace qm::data::mime
