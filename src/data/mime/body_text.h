#pragma once

#include "data/mime/transfer_encoding.h"

#include <QByteArrayView>
#include <QString>

namespace qm::data::mime {

// The character sets a text body is read in without a decoded copy of it.
enum class TextCharset {
    utf8,          // a malformed sequence raises qm::core::FormatError
    utf8OrLatin1,  // UTF-8 when the whole body is UTF-8, ISO-8859-1 otherwise
    latin1,
    ascii,  // a byte above 0x7F raises qm::core::FormatError
};

// A text body in one pass over pieces of it: the transfer encoding undone (strictly), the charset converted
// and CR LF turned into LF, each piece written straight into the string returned. No copy of the whole
// decoded body is ever held beside the text. Raises qm::core::FormatError where the standard decoders do.
QString decodeBodyText(QByteArrayView body, TransferEncoding encoding, TextCharset charset);

// The same for a body whose owner reads it no more: the memory of its pages goes back to the system as they are
// read (they read as zeros afterwards), so that the whole body and its text are never both held. A first pass
// checks everything that can fail (decoding piece by piece and keeping nothing), so that a
// qm::core::FormatError leaves the body intact for the lenient path. Only for heap memory nobody else holds.
QString decodeBodyTextReleasing(QByteArrayView body, TransferEncoding encoding, TextCharset charset);

}  // namespace qm::data::mime
