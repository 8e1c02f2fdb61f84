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
    static Charset windows1252() { return Charset(Kind::icu, QByteArrayLiteral("windows-1252")); }

    // UTF-8 or US-ASCII (a subset of it): the labels that senders most often put on text of another charset.
    bool isUtf8Compatible() const { return m_kind == Kind::utf8 || m_kind == Kind::ascii; }
    bool isUtf8() const { return m_kind == Kind::utf8; }
    bool isLatin1() const { return m_kind == Kind::latin1; }
    bool isAscii() const { return m_kind == Kind::ascii; }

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

// Bytes of no declared charset (header bytes, RFC 6532; bodies without a charset): UTF-8 when they are
// valid UTF-8, otherwise ISO-8859-1.
QString decodeUtf8OrLatin1(QByteArrayView bytes);

// True when the bytes hold at least one well-formed UTF-8 sequence of two or more bytes: text that was meant
// as UTF-8, even if a few bytes are broken.
bool hasUtf8Sequence(QByteArrayView bytes);

}  // namespace qm::data::mime
