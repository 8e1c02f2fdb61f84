/*
 * Converts MIME content-transfer encodings both ways: it maps encoding names, decodes Base64 and
 * quoted-printable strictly or leniently, counts decoded sizes without building the bytes, and
 * encodes in wrapped lines. The Base64 decoders and the encoder share one alphabet and a reverse
 * table built at compile time. Strict and lenient quoted-printable are one template, differing
 * only in whether a stray "=" throws core::FormatError. Strict Base64 keeps its partial group in
 * the decoder object, so text may arrive in pieces. The lenient decoders never throw and are what
 * decodeTransferLenient and decodedTransferSize fall back on.
 */
#include "data/mime/transfer_encoding.h"

#include "core/errors/errors.h"
#include "data/mime/lexical.h"

#include <array>

namespace qm::data::mime {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet, "=" and whitespace included, maps to -1, so callers test the
// sign to skip or reject it.
constexpr std::array<signed char, 256> makeBase64Index() {
    std::array<signed char, 256> table{};
    for (auto &v : table) {
        v = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    }
    return table;
}
constexpr auto kBase64Index = makeBase64Index();

bool isBase64Space(char c) {
    return c == '\r' || c == '\n' || isBlank(c);
}

// Decodes a sequence of 6-bit values, the last group possibly incomplete (2 or 3 values).
void appendSextets(QByteArray &out, const unsigned char *v, qsizetype n) {
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        const quint32 group = (quint32(v[i]) << 18) | (quint32(v[i + 1]) << 12) | (quint32(v[i + 2]) << 6) | v[i + 3];
        out.append(char(group >> 16));
        out.append(char((group >> 8) & 0xFF));
        out.append(char(group & 0xFF));
    }
    // Leftover values: 2 give one byte, 3 give two; e.g. values 16, 16 give (16<<2)|(16>>4) = 65.
    const qsizetype rest = n - i;
    if (rest >= 2) {
        out.append(char((v[i] << 2) | (v[i + 1] >> 4)));
    }
    if (rest == 3) {
        out.append(char(((v[i + 1] & 0x0F) << 4) | (v[i + 2] >> 2)));
    }
}

// Quoted-printable, strict or lenient about an "=" that starts neither an escape nor a soft line break.
template <bool strict>
char *decodeQuotedPrintableInto(QByteArrayView text, char *o) {
    char *literalBlanksFrom = nullptr;  // where a run of literal blanks began in `out`
    const char *in = text.data();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = in[i];
        // A line ends at LF or CR LF, while a lone CR is kept as data. Rewinding `o` to the start
        // of the current run of blanks drops the line's trailing blanks; an escape such as "=20"
        // resets the run, so the blank it writes survives.
        if (c == '\n' || (c == '\r' && i + 1 < size && in[i + 1] == '\n')) {
            if (literalBlanksFrom) {
                o = literalBlanksFrom;
            }
            literalBlanksFrom = nullptr;
            if (c == '\r') {
                *o++ = '\r';
                ++i;
            }
            *o++ = '\n';
            continue;
        }
        if (c == '=') {
            // A negative result from hexPair, or too few characters left, sends the "=" on to the
            // soft line break checks.
            const int byte = i + 2 < size ? hexPair(in[i + 1], in[i + 2]) : -1;
            if (byte >= 0) {
                *o++ = char(byte);
                i += 2;
                literalBlanksFrom = nullptr;
                continue;
            }
            // Soft line break: "=" then optional blanks, then the end of the line or of the text.
            qsizetype j = i + 1;
            while (j < size && isBlank(in[j])) {
                ++j;
            }
            // Setting i to the last index ends the loop, so nothing after the "=" is written.
            if (j == size) {
                i = j - 1;
                continue;
            }
            if (in[j] == '\n') {
                i = j;
                continue;
            }
            if (in[j] == '\r' && j + 1 < size && in[j + 1] == '\n') {
                i = j + 1;
                continue;
            }
            if constexpr (strict) {
                throw core::FormatError("malformed quoted-printable escape");
            }
            // Lenient: the "=" stays as written.
        }
        if (isBlank(c)) {
            if (!literalBlanksFrom) {
                literalBlanksFrom = o;
            }
        } else {
            literalBlanksFrom = nullptr;
        }
        *o++ = c;
    }
    return o;
}

template <bool strict>
QByteArray decodeQuotedPrintable(QByteArrayView text) {
    // Each input byte yields at most one output byte, so a buffer of the input size is enough; it
    // is then cut to what was written.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *const end = decodeQuotedPrintableInto<strict>(text, out.data());
    out.truncate(end - out.constData());
    return out;
}

}  // namespace

TransferEncoding transferEncodingFromName(QByteArrayView rawName) {
    // Aliases are accepted besides the standard names, e.g. " Base64 " and "b" both give base64;
    // any other name is unknown.
    const QByteArray name = rawName.trimmed().toByteArray().toLower();
    if (name.isEmpty() || name == "7bit" || name == "8bit" || name == "binary" || name == "none") {
        return TransferEncoding::identity;
    }
    if (name == "base64" || name == "b" || name == "base-64") {
        return TransferEncoding::base64;
    }
    if (name == "quoted-printable" || name == "q") {
        return TransferEncoding::quotedPrintable;
    }
    return TransferEncoding::unknown;
}

char *Base64StrictDecoder::feed(QByteArrayView piece, char *o) {
    const auto *in = reinterpret_cast<const unsigned char *>(piece.data());
    const qsizetype size = piece.size();
    // State is copied into locals and stored back at the end, so a group or padding split across
    // two pieces carries over to the next feed().
    quint32 group = m_group;
    int inGroup = m_inGroup;
    int padding = m_padding;
    qsizetype i = 0;
    while (i < size) {
        // Fast path: four alphabet characters in a row make three bytes.
        if (inGroup == 0 && padding == 0) {
            while (i + 4 <= size) {
                const int a = kBase64Index[in[i]];
                const int b = kBase64Index[in[i + 1]];
                const int c = kBase64Index[in[i + 2]];
                const int d = kBase64Index[in[i + 3]];
                // The -1 of any blank, "=" or stray byte makes the OR negative; the slow path
                // below then takes one character at a time.
                if ((a | b | c | d) < 0) {
                    break;
                }
                const quint32 g = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
                o[0] = char(g >> 16);
                o[1] = char((g >> 8) & 0xFF);
                o[2] = char(g & 0xFF);
                o += 3;
                i += 4;
            }
            if (i == size) {
                break;
            }
        }
        const char ch = char(in[i++]);
        if (isBase64Space(ch)) {
            continue;
        }
        if (ch == '=') {
            // Padding may follow only two or three data characters and never fill past four. E.g.
            // "QQ==" builds group (16<<6)|16 = 1040 and emits 1040>>4 = 65.
            if (inGroup < 2 || padding + inGroup >= 4) {
                throw core::FormatError("misplaced base64 padding");
            }
            ++padding;
            if (inGroup + padding == 4) {
                // Group closed by padding: emit what it carries, then accept nothing but more blanks.
                if (inGroup == 2) {
                    *o++ = char(group >> 4);
                } else {
                    *o++ = char(group >> 10);
                    *o++ = char((group >> 2) & 0xFF);
                }
                inGroup = 4;  // marks "finished"
            }
            continue;
        }
        const int value = kBase64Index[static_cast<unsigned char>(ch)];
        // After any "=", even one that closed a group, every further alphabet character is
        // rejected.
        if (value < 0 || padding > 0) {
            throw core::FormatError(value < 0 ? "character outside base64" : "data after base64 padding");
        }
        group = (group << 6) | quint32(value);
        if (++inGroup == 4) {
            *o++ = char(group >> 16);
            *o++ = char((group >> 8) & 0xFF);
            *o++ = char(group & 0xFF);
            group = 0;
            inGroup = 0;
        }
    }
    m_group = group;
    m_inGroup = inGroup;
    m_padding = padding;
    return o;
}

void Base64StrictDecoder::finish() const {
    // A padded group must have been closed (inGroup 4); unpadded text must end on a group
    // boundary, so both "QQ" and "QQ=" fail here.
    if (m_padding > 0 ? m_inGroup != 4 : m_inGroup != 0) {
        throw core::FormatError("truncated base64");
    }
}

QByteArray decodeBase64Strict(QByteArrayView text) {
    QByteArray out(Base64StrictDecoder::maxOutput(text.size()), Qt::Uninitialized);
    Base64StrictDecoder decoder;
    char *const end = decoder.feed(text, out.data());
    decoder.finish();
    out.truncate(end - out.constData());
    return out;
}

QByteArray decodeBase64Lenient(QByteArrayView text) {
    // Values are gathered first, skipping every non-alphabet byte including "=" and line breaks,
    // so this buffer never outgrows the text.
    QByteArray values(text.size(), Qt::Uninitialized);
    auto *v = reinterpret_cast<unsigned char *>(values.data());
    qsizetype n = 0;
    for (const char c : text) {
        const int value = kBase64Index[static_cast<unsigned char>(c)];
        if (value >= 0) {
            v[n++] = static_cast<unsigned char>(value);
        }
    }
    // A single trailing character carries no complete byte; two or three carry one or two.
    if (n % 4 == 1) {
        // E.g. "QUJDR" gives 5 values; the lone fifth is dropped and "QUJD" decodes to "ABC".
        --n;
    }
    QByteArray out;
    out.reserve(n / 4 * 3 + 2);
    appendSextets(out, v, n);
    return out;
}

QByteArray decodeQuotedPrintableStrict(QByteArrayView text) {
    return decodeQuotedPrintable<true>(text);
}

QByteArray decodeQuotedPrintableLenient(QByteArrayView text) {
    return decodeQuotedPrintable<false>(text);
}

char *decodeQuotedPrintableStrictInto(QByteArrayView text, char *out) {
    return decodeQuotedPrintableInto<true>(text, out);
}

QByteArray decodeTransferLenient(TransferEncoding encoding, QByteArrayView body) {
    switch (encoding) {
        case TransferEncoding::base64:
            // Text that passes the strict checks is decoded strictly; any format error reruns the
            // same text through the lenient decoder, so nothing escapes as an exception.
            try {
                return decodeBase64Strict(body);
            } catch (const core::FormatError &) {
                return decodeBase64Lenient(body);
            }
        case TransferEncoding::quotedPrintable:
            return decodeQuotedPrintableLenient(body);
        case TransferEncoding::identity:
        case TransferEncoding::unknown:
            break;
    }
    return body.toByteArray();
}

qsizetype decodedTransferSize(TransferEncoding encoding, QByteArrayView body) {
    switch (encoding) {
        case TransferEncoding::base64: {
            // Strict decoding, when it succeeds, keeps exactly the alphabet characters that lenient decoding
            // keeps, so one count serves both.
            qsizetype n = 0;
            for (const char c : body) {
                n += kBase64Index[static_cast<unsigned char>(c)] >= 0;
            }
            const qsizetype rest = n % 4;
            // Each full group gives 3 bytes and a leftover of 2 or 3 values gives 1 or 2; e.g. 6
            // alphabet characters count 3 + 1 = 4. A leftover of 1 counts nothing, as the lenient
            // decoder drops it.
            return n / 4 * 3 + (rest >= 2 ? rest - 1 : 0);
        }
        case TransferEncoding::quotedPrintable:
            // Escapes and dropped blanks make the length depend on the content, so the text is
            // decoded and measured.
            return decodeQuotedPrintableLenient(body).size();
        case TransferEncoding::identity:
        case TransferEncoding::unknown:
            break;
    }
    return body.size();
}

QByteArray encodeBase64Lines(QByteArrayView bytes, int lineLength) {
    // Rounded down to whole groups, never under one: 76 stays 76 (19 groups), 10 becomes 8, 0
    // becomes 4.
    lineLength = std::max(4, lineLength / 4 * 4);
    // Exact size, since every line, the last included, ends with CR LF; e.g. 5 bytes give 8
    // characters on one line, 10 bytes in all.
    const qsizetype encodedSize = (bytes.size() + 2) / 3 * 4;
    const qsizetype lines = (encodedSize + lineLength - 1) / lineLength;
    QByteArray out(encodedSize + lines * 2, Qt::Uninitialized);
    char *o = out.data();
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    const int groupsPerLine = lineLength / 4;
    int groupsOnLine = 0;
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const quint32 g = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        *o++ = kBase64Alphabet[g >> 18];
        *o++ = kBase64Alphabet[(g >> 12) & 63];
        *o++ = kBase64Alphabet[(g >> 6) & 63];
        *o++ = kBase64Alphabet[g & 63];
        if (++groupsOnLine == groupsPerLine) {
            *o++ = '\r';
            *o++ = '\n';
            groupsOnLine = 0;
        }
    }
    // One or two bytes remain: the missing bits are zero and "=" fills the missing characters,
    // "==" after one byte and "=" after two.
    if (i < size) {
        const quint32 g = (quint32(in[i]) << 16) | (i + 1 < size ? quint32(in[i + 1]) << 8 : 0);
        *o++ = kBase64Alphabet[g >> 18];
        *o++ = kBase64Alphabet[(g >> 12) & 63];
        *o++ = i + 1 < size ? kBase64Alphabet[(g >> 6) & 63] : '=';
        *o++ = '=';
        ++groupsOnLine;
    }
    // Ends a last partial line; empty input writes no line at all.
    if (groupsOnLine > 0) {
        *o++ = '\r';
        *o++ = '\n';
    }
    out.truncate(o - out.data());
    return out;
}

QByteArray encodeQuotedPrintable(QByteArrayView bytes) {
    constexpr int kMaxLine = 76;
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 4 + 16);
    int column = 0;
    const qsizetype size = bytes.size();
    // A break goes before a piece, never inside it, so a three-character escape stays whole; e.g.
    // at column 74 an escape gives 77 > 75 and breaks first.
    auto put = [&](const char *piece, int length) {
        // Keep room for the "=" of a soft break.
        if (column + length > kMaxLine - 1) {
            out.append("=\r\n", 3);
            column = 0;
        }
        out.append(piece, length);
        column += length;
    };
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Only a CR LF pair is a hard line break; a lone CR or LF is below 33 and gets escaped.
        if (b == '\r' && i + 1 < size && bytes[i + 1] == '\n') {
            out.append("\r\n", 2);
            column = 0;
            ++i;
            continue;
        }
        // A blank before a hard break or at the end of the input is escaped, because the decoder
        // above drops a line's trailing blanks.
        const bool atLineEnd = i + 1 == size || (bytes[i + 1] == '\r' && i + 2 < size && bytes[i + 2] == '\n');
        const bool literal = (b >= 33 && b <= 126 && b != '=') || (isBlank(char(b)) && !atLineEnd);
        if (literal) {
            const char c = char(b);
            put(&c, 1);
        } else {
            const char escaped[3] = {'=', kHexDigits[b >> 4], kHexDigits[b & 15]};
            put(escaped, 3);
        }
    }
    return out;
}

}  // namespace qm::data::mime
