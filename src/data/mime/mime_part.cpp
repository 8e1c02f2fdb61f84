/*
 * Part accessors slice the message's shared bytes by the offsets the parser recorded, and
 * MimeMessage answers section-number look-ups from a hash filled by a recursive tree walk once
 * parsing has numbered every part.
 */
#include "data/mime/mime_part.h"

namespace qm::data::mime {

QByteArray MimePart::transferEncodingName() const {
    const auto value = m_headers.value("Content-Transfer-Encoding");
    return value ? value->trimmed().toLower() : QByteArray();
}

QByteArrayView MimePart::body() const {
    return QByteArrayView(m_source).sliced(m_bodyBegin, m_end - m_bodyBegin);
}

QByteArrayView MimePart::raw() const {
    return QByteArrayView(m_source).sliced(m_begin, m_end - m_begin);
}

MimeMessage::MimeMessage() : m_root(std::make_unique<MimePart>()) {}

const MimePart *MimeMessage::findPart(QStringView partNumber) const {
    // An unknown section number finds nothing and gives null.
    return m_index.value(partNumber.toString(), nullptr);
}

void MimeMessage::buildIndex(const MimePart &part) {
    // Pre-order walk: a parent is indexed before its children.
    if (!m_index.contains(part.partNumber())) {
        m_index.insert(part.partNumber(), &part);  // the first in tree order wins
    }
    for (const auto &child : part.children()) {
        buildIndex(child);
    }
}

}  // namespace qm::data::mime
