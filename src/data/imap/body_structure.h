#pragma once

#include "data/imap/envelope.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <vector>

namespace qm::data::imap {

// One attribute/value pair of body-fld-param.
struct BodyFldParam {
    QByteArray name;
    QByteArray value;

    friend bool operator==(const BodyFldParam &, const BodyFldParam &) = default;
};

// body-fld-dsp = "(" string SP body-fld-param ")"
struct BodyFldDsp {
    QByteArray type;
    QList<BodyFldParam> params;

    friend bool operator==(const BodyFldDsp &, const BodyFldDsp &) = default;
};

// body-extension = nstring / number / "(" body-extension *(SP body-extension) ")": data a later RFC may
// define, kept as sent.
struct BodyExtension {
    enum class Kind { nil, string, number, list };
    Kind kind = Kind::nil;
    QByteArray string;
    quint64 number = 0;
    std::vector<BodyExtension> list;

    friend bool operator==(const BodyExtension &, const BodyExtension &) = default;
};

// body: one part or a multipart, as BODYSTRUCTURE (with extension data) or BODY (without) describes it.
// A multipart keeps its children in `parts`; a message/rfc822 part keeps its envelope and the body of the
// enclosed message as its single entry of `parts`, which matches how IMAP numbers the enclosed parts.
struct BodyStructure {
    QByteArray type;     // media type as sent ("TEXT", "MULTIPART"); compare without case
    QByteArray subtype;  // media subtype ("PLAIN", "MIXED")
    // body-fld-param of a single part, or of body-ext-mpart for a multipart
    QList<BodyFldParam> params;

    // body-fields (single parts only)
    std::optional<QByteArray> id;
    std::optional<QByteArray> description;
    QByteArray encoding;
    quint64 octets = 0;

    std::optional<quint64> lines;      // text/* and message/rfc822
    std::optional<Envelope> envelope;  // message/rfc822
    std::vector<BodyStructure> parts;

    // Extension data (BODYSTRUCTURE only; each may be absent when the server stopped early)
    std::optional<QByteArray> md5;
    std::optional<BodyFldDsp> disposition;
    QList<QByteArray> language;
    std::optional<QByteArray> location;
    std::vector<BodyExtension> extensions;

    bool isMultipart() const { return type.compare("MULTIPART", Qt::CaseInsensitive) == 0; }
    // The parameter of that name (any case), if present.
    std::optional<QByteArray> param(QByteArrayView name) const;

    friend bool operator==(const BodyStructure &, const BodyStructure &) = default;
};

inline std::optional<QByteArray> BodyStructure::param(QByteArrayView name) const {
    for (const auto &p : params) {
        if (QByteArrayView(p.name).compare(name, Qt::CaseInsensitive) == 0) {
            return p.value;
        }
    }
    return std::nullopt;
}

}  // namespace qm::data::imap
