#pragma once

#include "data/mime/mime_part.h"
#include "domain/models/mail_detail.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qm::data::mime {

// Finds the text bodies of a message and decodes them. A body whose transfer encoding or charset is
// broken is decoded leniently instead, so that a badly built message still shows its text.
class MimeTextReader {
public:
    // The first text/plain body, decoded; none when there is none.
    static std::optional<QString> plainText(const MimeMessage &message);
    // The first text/html body, decoded.
    static std::optional<QString> html(const MimeMessage &message);
    // Depth first from `part`: the decoded text of the first part of type text/<subtype>; the search
    // stops at that part even when it yields nothing.
    static std::optional<QString> find(const MimePart &part, QByteArrayView subtype);

    // Standard decoding, then the lenient path when that fails with a format error.
    static std::optional<QString> decodeText(const MimePart &part);
    // Transfer decoding and charset conversion as the MIME rules say; qm::core::FormatError on bad input.
    static QString decodeStandard(const MimePart &part);
    // The fallback: lenient Base64 for base64 bodies, the text as received for everything else.
    static std::optional<QString> decodeLenient(const MimePart &part);

    // Every part whose disposition is "attachment", in tree order.
    static QList<domain::MailAttachment> attachments(const MimeMessage &message);
    // Disposition "filename", else Content-Type "name" (RFC 2231 and RFC 2047 decoded), else "".
    static QString fileName(const MimePart &part);
    // A part's content bytes with the transfer encoding undone (leniently: this never fails).
    static QByteArray contentBytes(const MimePart &part);
};

}  // namespace qm::data::mime
