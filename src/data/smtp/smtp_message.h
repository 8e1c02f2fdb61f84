#pragma once

#include "data/mime/outgoing_part.h"

#include <QByteArray>
#include <QList>

namespace qm::data::smtp {

// Who a message is submitted from and to, read from its own headers.
struct SmtpEnvelope {
    QByteArray mailFrom;           // address of the first From entry
    QList<QByteArray> recipients;  // To, then Cc, then Bcc, duplicates kept
};

// Reads the envelope from the message's From, To, Cc and Bcc headers. An address that could break out of
// its command (line breaks, angle brackets, spaces) or a missing From address is a FormatError: nothing is
// sent for such a message.
SmtpEnvelope envelopeOf(const mime::OutgoingPart &message);

// The text sent after DATA: the rendered message without its Bcc header field (continuation lines
// included), every line ending in CR LF, a line that starts with "." given one more, and the final ".".
QByteArray dataPayload(QByteArrayView rendered);

}  // namespace qm::data::smtp
