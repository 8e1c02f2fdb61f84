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
// decodeBase64Strict in pieces: the text may be split anywhere, each piece fed in order, then finish().
class Base64StrictDecoder {
public:
    // Upper bound of what one feed() writes for a piece of that size.
    static constexpr qsizetype maxOutput(qsizetype pieceSize) { return pieceSize / 4 * 3 + 3; }
    // Decodes the piece to `out` and returns the end of what it wrote; qm::core::FormatError on bad input.
    char *feed(QByteArrayView piece, char *out);
    // Raises qm::core::FormatError when the text ended inside a group.
    void finish() const;

private:
    quint32 m_group = 0;
    int m_inGroup = 0;
    int m_padding = 0;
};

// Keeps only alphabet characters and decodes what they carry; never fails.
QByteArray decodeBase64Lenient(QByteArrayView text);
// RFC 2045 quoted-printable. An "=" that starts neither a hex escape nor a soft line break raises
// qm::core::FormatError. Trailing blanks on a line are transport padding and dropped.
QByteArray decodeQuotedPrintableStrict(QByteArrayView text);
// The same, but an "=" that is neither kept as written, so one stray "=" spoils nothing else.
QByteArray decodeQuotedPrintableLenient(QByteArrayView text);
// Strict quoted-printable of whole lines (the text ends with a line feed, or is the end of the body) written
// to `out`, which has room for text.size() bytes; returns the end of what it wrote. Pieces cut after a line
// feed decode exactly as the whole text does.
char *decodeQuotedPrintableStrictInto(QByteArrayView text, char *out);
// Undoes the transfer encoding with the lenient decoders; never fails. Identity and unknown encodings
// return the bytes as received.
QByteArray decodeTransferLenient(TransferEncoding encoding, QByteArrayView body);
// decodeTransferLenient(encoding, body).size(), counted without building the bytes.
qsizetype decodedTransferSize(TransferEncoding encoding, QByteArrayView body);

// Base64 in lines of at most `lineLength` characters, each ended by CR LF.
QByteArray encodeBase64Lines(QByteArrayView bytes, int lineLength = 76);
// Quoted-printable of bytes whose hard line breaks are CR LF; output lines stay within 76 characters.
QByteArray encodeQuotedPrintable(QByteArrayView bytes);

}  // namespace qm::data::mime
