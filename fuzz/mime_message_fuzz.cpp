// Whole messages: the parser, then everything the reader and the summary code ask of the result.

#include "data/mime/address_list.h"
#include "data/mime/mail_date.h"
#include "data/mime/mime_parser.h"
#include "data/mime/mime_text_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace qm::data::mime;

namespace {

void visit(const MimePart &part, const MimeMessage &message, int depth) {
    if (depth > MimeParser::kMaxDepth * 2 + 2) {
        std::abort();  // nesting must stay capped
    }
    if (part.contentType().type() == "text") {
        MimeTextReader::decodeText(part);  // the lenient path catches every format error
        MimeTextReader::decodeLenient(part);
    }
    MimeTextReader::contentBytes(part);
    MimeTextReader::fileName(part);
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
    const PartIndex parts(message);
    for (const auto &attachment : reading.attachments) {
        if (parts.find(attachment.fetchId) == nullptr) {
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
