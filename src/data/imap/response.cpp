/*
 * Lookup helpers for parsed responses: linear scans comparing case-insensitively. section returns
 * a pointer into `sections`, or null, and the first match wins.
 */
#include "data/imap/response.h"

#include <algorithm>

namespace qm::data::imap {

bool MailboxList::hasAttribute(QByteArrayView attribute) const {
    return std::any_of(attributes.begin(), attributes.end(), [&](const QByteArray &a) {
        return QByteArrayView(a).compare(attribute, Qt::CaseInsensitive) == 0;
    });
}

const BodySection *MsgAtt::section(QByteArrayView name) const {
    for (const auto &s : sections) {
        if (QByteArrayView(s.section).compare(name, Qt::CaseInsensitive) == 0) {
            return &s;
        }
    }
    return nullptr;
}

}  // namespace qm::data::imap
