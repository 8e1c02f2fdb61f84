#include "data/mime/mime_text_reader.h"

#include "core/errors/errors.h"
#include "data/mime/charset.h"
#include "data/mime/encoded_words.h"

namespace qm::data::mime {

namespace {

// Bodies keep the line breaks they were sent with; readers get plain line feeds.
QString normaliseLineBreaks(QString text) {
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    return text;
}

std::optional<QByteArray> charsetName(const MimePart &part) {
    auto charset = part.contentType().parameter("charset");
    if (!charset) {
        return std::nullopt;
    }
    QByteArray name = charset->trimmed().toLatin1().toLower();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

void collectAttachments(const MimePart &part, QList<domain::MailAttachment> &found) {
    if (part.isAttachment()) {
        found.append(domain::MailAttachment{MimeTextReader::fileName(part), part.partNumber()});
    }
    for (const auto &child : part.children()) {
        collectAttachments(child, found);
    }
}

}  // namespace

std::optional<QString> MimeTextReader::plainText(const MimeMessage &message) {
    return find(message.root(), "plain");
}

std::optional<QString> MimeTextReader::html(const MimeMessage &message) {
    return find(message.root(), "html");
}

std::optional<QString> MimeTextReader::find(const MimePart &part, QByteArrayView subtype) {
    // A part without Content-Type is text/plain; the parser already gives it that default.
    if (part.contentType().type() == "text" && part.contentType().subtype() == subtype) {
        return decodeText(part);
    }
    for (const auto &child : part.children()) {
        if (auto text = find(child, subtype)) {
            return text;
        }
    }
    return std::nullopt;
}

std::optional<QString> MimeTextReader::decodeText(const MimePart &part) {
    try {
        return decodeStandard(part);
    } catch (const core::FormatError &) {
        return decodeLenient(part);
    }
}

QString MimeTextReader::decodeStandard(const MimePart &part) {
    const TransferEncoding encoding = part.transferEncoding();
    const std::optional<QByteArray> name = charsetName(part);
    const QByteArrayView body = part.body();

    if (encoding == TransferEncoding::unknown) {
        // Unknown transfer encoding: shown as received.
        return normaliseLineBreaks(decodeUtf8Lenient(body));
    }
    if (encoding == TransferEncoding::identity) {
        if (!name) {
            // No charset at all: UTF-8 when it is UTF-8, otherwise ISO-8859-1.
            bool malformed = false;
            QString text = decodeUtf8Lenient(body, &malformed);
            return normaliseLineBreaks(malformed ? QString::fromLatin1(body) : text);
        }
        const auto charset = Charset::lookup(*name);
        if (!charset) {
            return normaliseLineBreaks(decodeUtf8Lenient(body));
        }
        return normaliseLineBreaks(charset->decodeStrict(body));
    }

    const std::optional<Charset> charset = name ? Charset::lookup(*name) : Charset::utf8();
    if (!charset) {
        // Unknown charset: the body as received, still transfer-encoded.
        return normaliseLineBreaks(QString::fromLatin1(body));
    }
    const QByteArray bytes =
        encoding == TransferEncoding::base64 ? decodeBase64Strict(body) : decodeQuotedPrintableStrict(body);
    return normaliseLineBreaks(charset->decodeStrict(bytes));
}

std::optional<QString> MimeTextReader::decodeLenient(const MimePart &part) {
    // The parser has split headers from the body, so the body bytes are the still-encoded text.
    const QString text = QString::fromLatin1(part.body());
    if (part.transferEncodingName() != "base64") {
        return normaliseLineBreaks(text);
    }
    const QByteArray bytes = decodeBase64Lenient(part.body());
    const QByteArray name = charsetName(part).value_or(QByteArray());
    if (name == "iso-8859-1" || name == "latin1" || name == "windows-1252") {
        return normaliseLineBreaks(QString::fromLatin1(bytes));
    }
    return normaliseLineBreaks(decodeUtf8Lenient(bytes));
}

QList<domain::MailAttachment> MimeTextReader::attachments(const MimeMessage &message) {
    QList<domain::MailAttachment> found;
    collectAttachments(message.root(), found);
    return found;
}

QString MimeTextReader::fileName(const MimePart &part) {
    if (part.disposition()) {
        if (auto name = part.disposition()->parameter("filename")) {
            return *name;
        }
    }
    if (auto name = part.contentType().parameter("name")) {
        return *name;
    }
    return QString();
}

QByteArray MimeTextReader::contentBytes(const MimePart &part) {
    return decodeTransferLenient(part.transferEncoding(), part.body());
}

}  // namespace qm::data::mime
