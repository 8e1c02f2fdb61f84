/*
 * Maps MIME charset names to decoders and turns bytes into text, either strictly (throwing
 * qm::core::FormatError on bytes the charset forbids) or leniently (replacing them).
 * Charset::lookup normalises a header's name, checks the alias table, then asks ICU whether it can
 * open a converter under that name. The resulting Charset holds a kind and, for ICU charsets, the
 * name to reopen; each decode call dispatches on the kind. UTF-8, Latin-1, US-ASCII and
 * ISO-8859-16 are decoded in-process, and every other charset goes through a fresh ICU converter
 * per call. Free helpers cover UTF-8 with a Latin-1 fallback, and detection of UTF-8 sequences.
 */
#include "data/mime/charset.h"

#include "core/errors/errors.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>

namespace qm::data::mime {

namespace {

// Name is compared against the trimmed, lower-cased header name. The targets "utf-8", "latin1",
// "ascii" and "iso-8859-16" are markers that lookup maps to built-in kinds; any other target is
// passed to ICU as a converter name.
struct Alias {
    const char *name;
    const char *target;  // "" for the built-in decoders below
};

// The names the reader must know. The Chinese family all decode with GB18030, a superset of GBK and
// EUC-CN (GB2312).
constexpr Alias kAliases[] = {
    {"utf-8", "utf-8"},
    {"utf8", "utf-8"},
    {"us-ascii", "ascii"},
    {"ascii", "ascii"},
    {"latin-1", "latin1"},
    {"iso-8859-1", "latin1"},
    {"iso8859-1", "latin1"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso-8859-9", "ISO-8859-9"},
    {"iso8859-9", "ISO-8859-9"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso-8859-11", "ISO-8859-11"},
    {"iso8859-11", "ISO-8859-11"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso-8859-16", "iso-8859-16"},
    {"iso8859-16", "iso-8859-16"},
    {"windows-1250", "windows-1250"},
    {"cp1250", "windows-1250"},
    {"cp-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"cp1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"cp1253", "windows-1253"},
    {"cp-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"cp1254", "windows-1254"},
    {"cp-1254", "windows-1254"},
    {"windows-1256", "windows-1256"},
    {"cp1256", "windows-1256"},
    {"cp-1256", "windows-1256"},
    {"gbk", "GB18030"},
    {"gb2312", "GB18030"},
    {"gb-2312", "GB18030"},
    {"cp-936", "GB18030"},
    {"windows-936", "GB18030"},
    {"gb18030", "GB18030"},
    {"chinese", "GB18030"},
    {"csgb2312", "GB18030"},
    {"csgb231280", "GB18030"},
    {"csiso58gb231280", "GB18030"},
    {"iso-ir-58", "GB18030"},
    {"x-mac-chinesesimp", "GB18030"},
    {"big5", "Big5"},
    {"big-5", "Big5"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
};

// ISO-8859-16 (Romanian) is missing from some ICU data builds; its upper half is small enough to carry.
constexpr std::array<char16_t, 96> kIso8859_16High = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD,
    0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107,
    0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// Lets unique_ptr close ICU converters on every exit from a function, including the FormatError
// throws in decode.
struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Gives null when ICU reports a failure for the name. It serves both as an existence probe in
// lookup and as the source of a working converter in decode and decoderName.
ConverterPtr openConverter(const QByteArray &name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name.constData(), &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return converter;
}

// For example, "  UTF-8 " becomes "utf-8", which matches the all-lower-case alias names.
QByteArray normalisedName(QByteArrayView name) {
    return name.trimmed().toByteArray().toLower();
}

}  // namespace

// The alias table wins over ICU, so names such as "gb2312" resolve to the table's target rather
// than to ICU's own mapping. An empty or blank name is refused before any table or ICU lookup.
std::optional<Charset> Charset::lookup(QByteArrayView rawName) {
    const QByteArray name = normalisedName(rawName);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    for (const auto &alias : kAliases) {
        if (name == alias.name) {
            const QByteArrayView target(alias.target);
            if (target == "utf-8") {
                return utf8();
            }
            if (target == "latin1") {
                return latin1();
            }
            if (target == "ascii") {
                return Charset(Kind::ascii, {});
            }
            if (target == "iso-8859-16") {
                return Charset(Kind::iso8859_16, {});
            }
            return Charset(Kind::icu, QByteArray(alias.target));
        }
    }
    // Anything else ICU knows by name (ISO-2022-JP, Shift_JIS, EUC-KR, windows-1255, ...).
    if (name.size() > 64 || name.contains('\0')) {
        // Names over 64 bytes, or holding a NUL, never reach ICU. A NUL would cut short the C
        // string ICU reads, so a different name would be checked than the one stored.
        return std::nullopt;
    }
    // The probe converter is closed at once; decode opens its own each time it runs.
    if (!openConverter(name)) {
        return std::nullopt;
    }
    return Charset(Kind::icu, name);
}

// Built-in kinds report fixed names. For ICU kinds the canonical converter name is returned,
// falling back to the stored name when the converter cannot be opened.
QByteArray Charset::decoderName() const {
    switch (m_kind) {
        case Kind::utf8:
            return "utf-8";
        case Kind::latin1:
            return "iso-8859-1";
        case Kind::ascii:
            return "us-ascii";
        case Kind::iso8859_16:
            return "iso-8859-16";
        case Kind::icu:
            break;
    }
    UErrorCode status = U_ZERO_ERROR;
    auto converter = openConverter(m_icuName);
    const char *canonical = converter ? ucnv_getName(converter.get(), &status) : nullptr;
    return canonical ? QByteArray(canonical) : m_icuName;
}

QString Charset::decodeStrict(QByteArrayView bytes) const {
    return decode(bytes, true);
}

QString Charset::decodeLenient(QByteArrayView bytes) const {
    return decode(bytes, false);
}

// Strict and lenient decoding share this path; only the error handling differs.
QString Charset::decode(QByteArrayView bytes, bool strict) const {
    switch (m_kind) {
        case Kind::utf8: {
            bool malformed = false;
            // UTF-8 is always decoded leniently first, and strictness is applied afterwards from
            // the malformed flag.
            QString text = decodeUtf8Lenient(bytes, &malformed);
            if (strict && malformed) {
                throw core::FormatError("malformed UTF-8");
            }
            return text;
        }
        case Kind::latin1:
            // Each byte maps to the code point of the same value, so this conversion cannot fail.
            return QString::fromLatin1(bytes);
        case Kind::ascii: {
            // One QChar per byte, so the string is sized to the byte count up front and filled
            // through the raw pointer.
            QString text(bytes.size(), Qt::Uninitialized);
            QChar *out = text.data();
            for (const char c : bytes) {
                const auto b = static_cast<unsigned char>(c);
                if (b > 0x7F) {
                    if (strict) {
                        throw core::FormatError("byte outside US-ASCII");
                    }
                    *out++ = QChar(0xFFFD);
                } else {
                    *out++ = QChar(b);
                }
            }
            return text;
        }
        case Kind::iso8859_16: {
            // Bytes below 0xA0 keep their value. Bytes 0xA0 to 0xFF index the 96-entry table at b
            // - 0xA0 (0 to 95), so no byte can fail and strictness has no effect.
            QString text(bytes.size(), Qt::Uninitialized);
            QChar *out = text.data();
            for (const char c : bytes) {
                const auto b = static_cast<unsigned char>(c);
                *out++ = b < 0xA0 ? QChar(b) : QChar(kIso8859_16High[b - 0xA0]);
            }
            return text;
        }
        case Kind::icu:
            break;
    }

    // Each call opens its own converter, so no converter state carries over from one call to the
    // next.
    auto converter = openConverter(m_icuName);
    if (!converter) {
        // The name resolved once; a converter that cannot open now is treated like bad bytes.
        if (strict) {
            throw core::FormatError("charset converter unavailable");
        }
        // In lenient mode the bytes are read as UTF-8 with U+FFFD replacements instead.
        return decodeUtf8Lenient(bytes);
    }
    UErrorCode status = U_ZERO_ERROR;
    if (strict) {
        // STOP makes ICU end with a failure status at the first illegal sequence, which becomes a
        // FormatError below. SUBSTITUTE writes a substitution character instead and carries on.
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    } else {
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    }
    // Keeps size * 2 + 16 within int32, which ICU uses for lengths. Any size above INT32_MAX / 2 -
    // 16 is refused.
    if (bytes.size() > std::numeric_limits<int32_t>::max() / 2 - 16) {
        throw core::FormatError("text too large to convert");
    }
    QString text;
    // Two UTF-16 units per byte plus slack. On overflow ICU returns the length it needs, and the
    // second attempt uses that length plus one. A second overflow falls through to the final
    // throw.
    int32_t capacity = static_cast<int32_t>(bytes.size()) * 2 + 16;
    for (int attempt = 0; attempt < 2; ++attempt) {
        text.resize(capacity);
        status = U_ZERO_ERROR;
        // Clears any partial state left in the converter by the previous attempt.
        ucnv_resetToUnicode(converter.get());
        const int32_t written = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()), capacity,
                                              bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            capacity = written + 1;
            continue;
        }
        if (U_FAILURE(status)) {
            throw core::FormatError("bytes not valid in the charset");
        }
        // Shrinks the buffer from its capacity to the units actually written.
        text.resize(written);
        return text;
    }
    throw core::FormatError("charset conversion did not settle");
}

// With the Stateless flag, an incomplete sequence at the end is not held back for a later call.
// hasError then covers the whole input.
QString decodeUtf8Lenient(QByteArrayView bytes, bool *malformed) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (malformed) {
        *malformed = decoder.hasError();
    }
    return text;
}

// A single malformed sequence anywhere sends the whole input to Latin-1. For example, a lone 0xE9
// between ASCII letters yields "é", while the pair C3 A9 decodes as one UTF-8 character.
QString decodeUtf8OrLatin1(QByteArrayView bytes) {
    // Fast path: most header values are plain ASCII.
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            ascii = false;
            break;
        }
    }
    // Pure ASCII reads the same in both charsets, so the cheaper Latin-1 conversion is used.
    if (ascii) {
        return QString::fromLatin1(bytes);
    }
    bool malformed = false;
    QString text = decodeUtf8Lenient(bytes, &malformed);
    return malformed ? QString::fromLatin1(bytes) : text;
}

// Only lead bytes 0xC2 to 0xF4 start a sequence, needing 1, 2 or 3 following bytes of the form
// 10xxxxxx. The first complete sequence returns true.
bool hasUtf8Sequence(QByteArrayView bytes) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned lead = b[i];
        int continuation = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
        } else {
            continue;
        }
        if (i + continuation >= n) {
            // A lead byte whose sequence would run past the end stops the scan with false.
            return false;
        }
        bool whole = true;
        for (int k = 1; k <= continuation; ++k) {
            whole = whole && (b[i + k] & 0xC0) == 0x80;
        }
        if (whole) {
            return true;
        }
    }
    return false;
}

}  // namespace qm::data::mime
