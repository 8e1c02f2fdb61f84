// Header-level parsers and decoders, chosen by the first input byte.

#include "core/errors/errors.h"
#include "data/mime/address_list.h"
#include "data/mime/charset.h"
#include "data/mime/encoded_words.h"
#include "data/mime/header_list.h"
#include "data/mime/header_parameters.h"
#include "data/mime/mail_date.h"
#include "data/mime/transfer_encoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace qm::data::mime;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    switch (data[0] % 8) {
        case 0:
            parseAddressList(QByteArrayView(input));
            break;
        case 1:
            if (const auto date = parseMailDate(input); date && !date->isValid()) {
                std::abort();
            }
            break;
        case 2:
            decodeEncodedWords(QByteArrayView(input));
            break;
        case 3: {
            const ParameterizedValue value = parseParameterizedValue(input);
            // What the composer writes for a name must read back as that name.
            for (const auto &parameter : value.parameters) {
                const QList<QByteArray> pieces = encodeParameter("filename", parameter.value);
                const auto back = parseParameterizedValue("attachment; " + pieces.join("; ")).parameter("filename");
                if (!back || *back != parameter.value) {
                    std::abort();
                }
            }
            break;
        }
        case 4: {
            const QByteArray lenient = decodeBase64Lenient(input);
            try {
                if (decodeBase64Strict(input) != lenient) {
                    std::abort();  // where the strict decoder succeeds, both agree
                }
            } catch (const qm::core::FormatError &) {
            }
            if (decodeBase64Strict(encodeBase64Lines(input)) != input) {
                std::abort();
            }
            break;
        }
        case 5: {
            // Lenient decoding agrees with strict decoding wherever strict decoding succeeds.
            const QByteArray lenient = decodeQuotedPrintableLenient(input);
            try {
                if (decodeQuotedPrintableStrict(input) != lenient) {
                    std::abort();
                }
            } catch (const qm::core::FormatError &) {
            }
            QByteArray crlf = input;
            crlf.replace("\r\n", "\n").replace('\r', ' ').replace("\n", "\r\n");
            if (decodeQuotedPrintableStrict(encodeQuotedPrintable(crlf)) != crlf) {
                std::abort();
            }
            break;
        }
        case 6:
            parseHeaderBlock(input);
            findHeaderBounds(input);
            break;
        case 7: {
            // A charset name, then bytes to decode with it.
            const qsizetype split = input.indexOf('\n');
            if (split > 0) {
                if (const auto charset = Charset::lookup(input.first(split))) {
                    charset->decodeLenient(QByteArrayView(input).sliced(split + 1));
                    try {
                        charset->decodeStrict(QByteArrayView(input).sliced(split + 1));
                    } catch (const qm::core::FormatError &) {
                    }
                }
            }
            break;
        }
    }
    return 0;
}
