#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qm::data::mime {

// A character set the MIME layer can decode. Names are looked up in the reader's alias table first and then
// in ICU's own alias list, so every charset ICU ships is known as well.
class Charset {
public:
    // The charset for a name as written in a header (trimmed, any case); none when it is unknown.
    static std::optional<Charset> lookup(QByteArrayView name);
    static Charset utf8() { return Charset(Kind::utf8, {}); }
    static Charset latin1() { return Charset(Kind::latin1, {}); }

    // Decodes bytes; bytes the charset does not allow raise qm::core::FormatError.
    QString decodeStrict(QByteArrayView bytes) const;
    // Decodes bytes, replacing what the charset does not allow with U+FFFD.
    QString decodeLenient(QByteArrayView bytes) const;

    // Name of the decoder behind it (for tests and diagnostics).
    QByteArray decoderName() const;

private:
    enum class Kind { utf8, latin1, ascii, iso8859_16, icu };
    Charset(Kind kind, QByteArray icuName) : m_kind(kind), m_icuName(std::move(icuName)) {}
    QString decode(QByteArrayView bytes, bool strict) const;

    Kind m_kind;
    QByteArray m_icuName;
};

// UTF-8 with malformed sequences replaced by U+FFFD; `malformed` tells whether any was replaced.
QString decodeUtf8Lenient(QByteArrayView bytes, bool *malformed = nullptr);

// Header bytes as text: UTF-8 when they are valid UTF-8 (RFC 6532), otherwise ISO-8859-1.
QString headerBytesToText(QByteArrayView bytes);

}  // namespace qm::data::mime
