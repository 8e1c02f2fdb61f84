#pragma once

#include "data/imap/grammar_cursor.h"
#include "data/imap/response.h"

#include <QDateTime>

namespace qm::data::imap::detail {

// response = continue-req / response-data / response-tagged, over one framed response.
Response parseResponse(Cursor &cursor);

Envelope parseEnvelope(Cursor &cursor);
// body = "(" (body-type-1part / body-type-mpart) ")"
BodyStructure parseBody(Cursor &cursor);

// date-time without its quotes ("17-Jul-1996 02:44:25 -0700"); invalid when it does not follow the grammar.
QDateTime parseDateTime(QByteArrayView text);

}  // namespace qm::data::imap::detail
