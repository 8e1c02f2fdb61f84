#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace qm::data::mime {

enum class TransferEncoding { identity, base64, quotedPrintable, unknown };

// Content-Transfer-Encoding by name, compared trimmed and in lower case. Empty (no header) is identity.
TransferEncoding transferEncodingFromName(QByteArrayView name);

// RFC 4648 Base64; line breaks and blanks between groups are allowed. Anything else raises
// qm::core::FormatError (stray characters, bad padding, a length that is not a multiple of four).
QByteArray decodeBase64Strict(QByteArrayView text);
// Keeps only alphabet characters and decodes what they carry; never fails.
QByteArray decodeBase64Lenient(QByteArrayView text);
// RFC 2045 quoted-printable. An "=" that starts neither a hex escape nor a soft line break raises
// qm::core::FormatError. Trailing blanks on a line are transport padding and dropped.
QByteArray decodeQuotedPrintableStrict(QByteArrayView text);
// The same, but an "=" that is neither kept as written, so one stray "=" spoils nothing else.
QByteArray decodeQuotedPrintableLenient(QByteArrayView text);
// Undoes the transfer encoding with the lenient decoders; never fails. Identity and unknown encodings
// return the bytes as received.
QByteArray decodeTransferLenient(TransferEncoding encoding, QByteArrayView body);

// Base64 in lines of at most `lineLength` characters, each ended by CR LF.
QByteArray encodeBase64Lines(QByteArrayView bytes, int lineLength = 76);
// Quoted-printable of bytes whose hard line breaks are CR LF; output lines stay within 76 characters.
QByteArray encodeQuotedPrintable(QByteArrayView bytes);

}  // namespace qm::data::mime
