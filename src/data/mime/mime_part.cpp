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

const MimePart *MimePart::findPart(QStringView partNumber) const {
    if (m_partNumber == partNumber) {
        return this;
    }
    for (const auto &child : m_children) {
        if (const MimePart *found = child.findPart(partNumber)) {
            return found;
        }
    }
    return nullptr;
}

PartIndex::PartIndex(const MimeMessage &message) {
    add(message.root());
}

void PartIndex::add(const MimePart &part) {
    if (!m_parts.contains(part.partNumber())) {
        m_parts.insert(part.partNumber(), &part);  // the first in tree order wins, as with findPart()
    }
    for (const auto &child : part.children()) {
        add(child);
    }
}

const MimePart *PartIndex::find(const QString &partNumber) const {
    const auto it = m_parts.constFind(partNumber);
    return it == m_parts.cend() ? nullptr : *it;
}

}  // namespace qm::data::mime
