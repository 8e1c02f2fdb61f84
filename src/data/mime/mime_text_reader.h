#pragma once

#include "data/mime/mime_part.h"
#include "domain/models/mail_detail.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qm::data::mime {

// Finds the text bodies and the files of a message and decodes them. A body whose transfer encoding or
// charset is broken is decoded leniently instead, so that a badly built message still shows its text.
class MimeTextReader {
public:
    // What a reader sees of one message. Bodies and files are read together: a named part is a file unless
    // it is the body, and an inline image is not a file when the HTML body shows it.
    struct Reading {
        std::optional<QString> plainText;
        std::optional<QString> html;
        QList<domain::MailAttachment> attachments;
    };
    // What becomes of the bytes of a large text body once its text is read. `release` is for a message whose
    // bytes nobody else holds, and whose parts are read afterwards only as files and inline (Content-ID) parts:
    // a body that is neither, nor inside one, gives its memory back as it is read.
    enum class BodyMemory { keep, release };
    static Reading read(const MimeMessage &message, BodyMemory memory = BodyMemory::keep);

    // The first text/plain body, decoded; none when there is none.
    static std::optional<QString> plainText(const MimeMessage &message);
    // The first text/html body, decoded.
    static std::optional<QString> html(const MimeMessage &message);
    // The parts that hold the text bodies (null when there is none). Depth first from `root`, skipping
    // attached parts and everything inside them, each is the first text/plain or text/html part without a
    // file name. Only a message with no such part at all takes its first named text parts as bodies.
    struct Bodies {
        const MimePart *plain = nullptr;
        const MimePart *html = nullptr;
    };
    static Bodies findBodies(const MimePart &root);

    // Standard decoding, then the lenient path when that fails with a format error. With `release`, the part's
    // bytes may go back to the system once the text is made (see BodyMemory).
    static QString decodeText(const MimePart &part, BodyMemory memory = BodyMemory::keep);
    // Transfer decoding and charset conversion as the MIME rules say; qm::core::FormatError on bad input.
    static QString decodeStandard(const MimePart &part, BodyMemory memory = BodyMemory::keep);
    // Decodes what can be decoded: lenient Base64 and quoted-printable, then the charset with replacement
    // characters for the bad bytes only. A "base64" body written out as plain text is shown as written.
    static QString decodeLenient(const MimePart &part);

    // The files of a message, in tree order: every part whose disposition is "attachment", and every other
    // non-multipart part with a file name, or of an application, image, audio or video type, that is
    // neither a body nor an image the HTML body shows by cid:.
    static QList<domain::MailAttachment> attachments(const MimeMessage &message);
    // Disposition "filename", else Content-Type "name" (RFC 2231 and RFC 2047 decoded), else "".
    static QString fileName(const MimePart &part);
    // A part's content bytes with the transfer encoding undone (leniently: this never fails).
    static QByteArray contentBytes(const MimePart &part);
    // contentBytes(part).size(), counted without decoding into a copy.
    static qsizetype contentSize(const MimePart &part);
};

}  // namespace qm::data::mime
