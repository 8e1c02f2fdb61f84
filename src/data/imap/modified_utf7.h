#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qm::data::imap {

// Mailbox names on the wire (RFC 3501 section 5.1.3): printable ASCII stands for itself, "&" is "&-", and
// every other run of characters is "&" + modified BASE64 of its UTF-16 + "-".
QByteArray encodeModifiedUtf7(QStringView name);

// The reverse, lenient: a malformed "&...-" run (bad characters, no "-", leftover bits, a broken surrogate
// pair) is kept as raw text instead of failing, and `malformed` is set. A name with 8-bit bytes is taken as
// UTF-8, which servers with UTF8=ACCEPT send.
QString decodeModifiedUtf7(QByteArrayView wire, bool *malformed = nullptr);

}  // namespace qm::data::imap
