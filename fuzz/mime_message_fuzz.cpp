// Whole messages: the parser, then everything the reader and the summary code ask of the result.

#include "core/errors/errors.h"
#include "data/mime/address_list.h"
#include "data/mime/body_text.h"
#include "data/mime/charset.h"
#include "data/mime/mail_date.h"
#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace qm::data::mime;

namespace {

// The body decoded all at once, the plain way; none where that fails.
std::optional<QString> wholeBodyText(QByteArrayView body, TransferEncoding encoding, TextCharset charset) {
    try {
        QByteArray bytes = body.toByteArray();
        if (encoding == TransferEncoding::base64) {
            bytes = decodeBase64Strict(body);
        } else if (encoding == TransferEncoding::quotedPrintable) {
            bytes = decodeQuotedPrintableStrict(body);
        }
        QString text = charset == TextCharset::utf8OrLatin1 ? decodeUtf8OrLatin1(bytes)
                       : charset == TextCharset::latin1     ? QString::fromLatin1(bytes)
                                                            : Charset::utf8().decodeStrict(bytes);
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    } catch (const qm::core::FormatError &) {
        return std::nullopt;
    }
}

// The one-pass body reader gives what decoding the whole body gives, and fails where it fails.
void checkOnePass(QByteArrayView body, TransferEncoding encoding) {
    if (encoding == TransferEncoding::unknown) {
        encoding = TransferEncoding::identity;
    }
    for (const TextCharset charset : {TextCharset::utf8, TextCharset::utf8OrLatin1, TextCharset::latin1}) {
        const std::optional<QString> expected = wholeBodyText(body, encoding, charset);
        std::optional<QString> actual;
        try {
            actual = decodeBodyText(body, encoding, charset);
        } catch (const qm::core::FormatError &) {
        }
        if (actual != expected) {
            std::abort();
        }
        // Handed over, the body's memory goes back as it is read: the same text, and on a failure every byte
        // still there for the lenient path.
        QByteArray handedOver(body.data(), body.size());
        std::optional<QString> released;
        try {
            released = decodeBodyTextReleasing(handedOver, encoding, charset);
        } catch (const qm::core::FormatError &) {
            if (handedOver != body) {
                std::abort();
            }
        }
        if (released != expected) {
            std::abort();
        }
    }
}

void visit(const MimePart &part, const MimeMessage &message, int depth) {
    if (depth > MimeParser::kMaxDepth * 2 + 2) {
        std::abort();  // nesting must stay capped
    }
    if (part.contentType().type() == "text") {
        MimeTextReader::decodeText(part);  // the lenient path catches every format error
        MimeTextReader::decodeLenient(part);
    }
    if (MimeTextReader::contentSize(part) != MimeTextReader::contentBytes(part).size()) {
        std::abort();  // a file's listed size is what forwarding it carries
    }
    MimeTextReader::fileName(part);
    checkOnePass(part.body(), part.transferEncoding());
    if (!part.partNumber().isEmpty() && message.findPart(part.partNumber()) == nullptr) {
        std::abort();
    }
    for (const auto &child : part.children()) {
        visit(child, message, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const MimeMessage message = MimeParser::parse(raw);
    if (message.raw().size() > raw.size()) {
        std::abort();
    }
    const MimeTextReader::Reading reading = MimeTextReader::read(message);
    for (const auto &attachment : reading.attachments) {
        if (message.findPart(attachment.fetchId) == nullptr) {
            std::abort();  // every file listed can be fetched again for forwarding
        }
    }
    message.headers().text("Subject");
    for (const char *name : {"From", "To", "Cc", "Reply-To"}) {
        if (const auto value = message.headers().value(name)) {
            parseAddressList(QByteArrayView(*value));
        }
    }
    if (const auto date = message.headers().value("Date")) {
        parseMailDate(*date);
    }
    visit(message.root(), message, 0);
    return 0;
}
