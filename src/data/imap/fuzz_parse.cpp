#include "data/imap/fuzz_parse.h"

#include "data/imap/modified_utf7.h"
#include "data/imap/response_parser.h"

#include <algorithm>

namespace qm::data::imap {

int fuzzParse(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const qsizetype chunk = qsizetype(data[0] % 64) + 1;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    ResponseParser parser(ParserLimits{.maxLiteralSize = 1 << 20, .maxLineLength = 1 << 16, .maxDepth = 16});
    for (qsizetype at = 0; at < input.size(); at += chunk) {
        parser.feed(input.sliced(at, std::min(chunk, input.size() - at)));
        try {
            while (auto response = parser.next()) {
                if (const auto *list = std::get_if<MailboxList>(&*response)) {
                    // The name was decoded leniently; encoding it back must work on any text.
                    encodeModifiedUtf7(list->name);
                }
            }
        } catch (const ParseError &) {
            // A broken framing stays broken; a bad response is skipped and parsing goes on.
        }
    }
    decodeModifiedUtf7(input);
    return 0;
}

}  // namespace qm::data::imap
