/*
 * Builds the bytes of an outgoing MIME entity from stored header lines and either a leaf body or
 * child parts. render() sizes one buffer from a recursive estimate, then renderTo() appends the
 * whole tree into it, so each child writes into its parent's buffer instead of returning a copy of
 * its own.
 */
#include "data/mime/outgoing_part.h"

#include "data/mime/lexical.h"

namespace qm::data::mime {

// Only the first header that sameName matches is replaced; later duplicates stay, whereas
// removeHeader drops every match.
void OutgoingPart::setHeader(QByteArrayView name, QByteArray value) {
    for (auto &header : m_headers) {
        if (sameName(header.name, name)) {
            header.value = std::move(value);
            return;
        }
    }
    m_headers.append(Header{name.toByteArray(), std::move(value)});
}

void OutgoingPart::removeHeader(QByteArrayView name) {
    m_headers.removeIf([&](const Header &header) { return sameName(header.name, name); });
}

std::optional<QByteArray> OutgoingPart::header(QByteArrayView name) const {
    for (const auto &header : m_headers) {
        if (sameName(header.name, name)) {
            return header.value;
        }
    }
    return std::nullopt;
}

QByteArray OutgoingPart::render() const {
    QByteArray out;
    out.reserve(renderedSizeHint());
    renderTo(out);
    return out;
}

// An estimate only: 4 covers the ": " and CR LF of each header line, 8 per child the "--" and line
// breaks around its delimiter, and 256 leaves slack.
qsizetype OutgoingPart::renderedSizeHint() const {
    qsizetype size = m_body.size() + 256;
    for (const auto &header : m_headers) {
        size += header.name.size() + header.value.size() + 4;
    }
    for (const auto &child : m_children) {
        size += child.renderedSizeHint() + m_boundary.size() + 8;
    }
    return size;
}

void OutgoingPart::renderTo(QByteArray &out) const {
    for (const auto &header : m_headers) {
        out.append(header.name);
        out.append(": ");
        out.append(header.value);
        out.append("\r\n");
    }
    out.append("\r\n");
    // An empty boundary makes a leaf, so children are never written; with a boundary the body is
    // never written.
    if (m_boundary.isEmpty()) {
        out.append(m_body);
        return;
    }
    for (const auto &child : m_children) {
        out.append("--");
        out.append(m_boundary);
        out.append("\r\n");
        child.renderTo(out);
        // The line break before a delimiter belongs to the delimiter, not to the child's content.
        out.append("\r\n");
    }
    out.append("--");
    out.append(m_boundary);
    out.append("--\r\n");
}

}  // namespace qm::data::mime
