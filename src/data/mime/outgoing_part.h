#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <vector>

namespace qm::data::mime {

// A message or body part being built. Header values are stored as they will be written (already encoded
// and folded); a leaf's body is already transfer-encoded with CR LF line breaks.
class OutgoingPart {
public:
    struct Header {
        QByteArray name;
        QByteArray value;
    };

    // Replaces a header of the same name (any case) in place, or appends it.
    void setHeader(QByteArrayView name, QByteArray value);
    void removeHeader(QByteArrayView name);
    std::optional<QByteArray> header(QByteArrayView name) const;
    const QList<Header> &headers() const { return m_headers; }

    // A multipart: each child is written between delimiters built from `boundary`.
    void setBoundary(QByteArray boundary) { m_boundary = std::move(boundary); }
    const QByteArray &boundary() const { return m_boundary; }
    void addChild(OutgoingPart child) { m_children.push_back(std::move(child)); }
    const std::vector<OutgoingPart> &children() const { return m_children; }

    void setBody(QByteArray body) { m_body = std::move(body); }
    const QByteArray &body() const { return m_body; }

    // The entity as bytes: header lines, an empty line, then the body or the delimited children.
    QByteArray render() const;

private:
    qsizetype renderedSizeHint() const;
    void renderTo(QByteArray &out) const;

    QList<Header> m_headers;
    QByteArray m_boundary;
    std::vector<OutgoingPart> m_children;
    QByteArray m_body;
};

}  // namespace qm::data::mime
