#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace qm::data::mime {

struct MimeParameter {
    QByteArray name;  // lower case, without RFC 2231 section or charset markers
    QString value;    // decoded

    friend bool operator==(const MimeParameter &, const MimeParameter &) = default;
};

// A header of the form `value; name=value; ...` (Content-Type, Content-Disposition).
struct ParameterizedValue {
    QByteArray value;  // the leading token, trimmed and in lower case ("text/plain", "attachment")
    QList<MimeParameter> parameters;

    std::optional<QString> parameter(QByteArrayView name) const;

    // For Content-Type: the parts of `value` around the slash.
    QByteArray type() const;
    QByteArray subtype() const;

    friend bool operator==(const ParameterizedValue &, const ParameterizedValue &) = default;
};

// Parses leniently: quoted or bare values, RFC 2231 continuations and charsets (name*0*=utf-8''...),
// RFC 2047 words inside ordinary values. A parameter given both ways keeps its RFC 2231 form.
ParameterizedValue parseParameterizedValue(QByteArrayView raw);

// `name="value"` when the value is printable ASCII without quote or backslash; otherwise the RFC 2231
// form `name*=utf-8''...` (split into `name*0*`, `name*1*`, ... when long). Each piece is a separate
// parameter text, to be joined with "; " and folded by the caller.
QList<QByteArray> encodeParameter(QByteArrayView name, QStringView value);

}  // namespace qm::data::mime
