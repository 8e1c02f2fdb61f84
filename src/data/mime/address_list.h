#pragma once

#include "domain/models/mail_person.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>

namespace qm::data::mime {

// RFC 5322 address lists (From, To, Cc, Reply-To) as persons, in order. Display names may be quoted or
// RFC 2047-encoded; comments, groups ("Team: a@x, b@y;"), routes and the old "addr (Name)" form are
// understood. One pass over the text: linear in its size whatever the separators.
QList<domain::MailPerson> parseAddressList(QStringView text);
// The same over a raw header value (8-bit bytes read as UTF-8, or Latin-1 when they are not UTF-8).
QList<domain::MailPerson> parseAddressList(QByteArrayView raw);

}  // namespace qm::data::mime
