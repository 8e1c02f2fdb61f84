#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace qm::data::mime {

// One header field: the name as written and the value unfolded (line breaks of folding removed) and trimmed.
struct HeaderField {
    QByteArray name;
    QByteArray value;

    friend bool operator==(const HeaderField &, const HeaderField &) = default;
};

// The header fields of a message or body part, in order.
class HeaderList {
public:
    HeaderList() = default;
    explicit HeaderList(QList<HeaderField> fields) : m_fields(std::move(fields)) {}

    const QList<HeaderField> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

    // Raw value of the first field of that name (any case); none when there is none.
    std::optional<QByteArray> value(QByteArrayView name) const;
    // Like value(), decoded to text: RFC 2047 encoded words undone, 8-bit bytes read as UTF-8 or Latin-1.
    std::optional<QString> text(QByteArrayView name) const;
    // Every raw value of fields with that name, in order.
    QList<QByteArray> values(QByteArrayView name) const;

private:
    QList<HeaderField> m_fields;
};

// Where the header block of an entity ends. `headerEnd` is the end of the last header line, `bodyStart` the
// first byte after the empty line. A line that cannot be a header (nor continue one) and a boundary line
// also end the block, without the empty line: the body then starts with that line. No such line: both are
// the end of the data.
struct HeaderBounds {
    qsizetype headerEnd = 0;
    qsizetype bodyStart = 0;
};
HeaderBounds findHeaderBounds(QByteArrayView entity);

// Splits a header block into fields: CRLF or bare LF, folded lines joined, lines without a colon skipped.
// A parameter wrapped onto an unindented line after a field ending in ";" continues that field.
HeaderList parseHeaderBlock(QByteArrayView block);

}  // namespace qm::data::mime
