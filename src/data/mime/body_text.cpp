#include "data/mime/body_text.h"

#include "core/errors/errors.h"
#include "core/memory/page_release.h"

#include <QStringDecoder>

#include <memory>

namespace qm::data::mime {

namespace {

// Small enough to stay in the cache between the transfer decoding, the charset and the line breaks.
constexpr qsizetype kPieceSize = 64 * 1024;

// The text being built. Characters are decoded in place at cursor(), then commit() folds their CR LF pairs
// into LF. A CR that ends one piece is kept until the next piece shows whether an LF follows.
class TextWriter {
public:
    explicit TextWriter(qsizetype capacity)
        : m_text(capacity, Qt::Uninitialized), m_begin(m_text.data()), m_out(m_begin) {}

    QChar *cursor() const { return m_out; }

    void commit(QChar *end) {
        QChar *in = m_out;
        QChar *out = m_out;
        if (m_crPending && in < end && *in == u'\n') {
            --out;  // the LF takes the place of the CR before it
        }
        m_crPending = false;
        if (out == in) {
            const qsizetype cr = QStringView(in, end).indexOf(u'\r');
            if (cr < 0) {
                m_out = end;
                return;
            }
            in += cr;
            out = in;
        }
        for (; in < end; ++in) {
            const QChar c = *in;
            if (c == u'\r') {
                if (in + 1 == end) {
                    m_crPending = true;
                } else if (in[1] == u'\n') {
                    continue;
                }
            }
            *out++ = c;
        }
        m_out = out;
    }

    QString take() {
        m_text.truncate(m_out - m_begin);  // no reallocation: pages never written stay untouched
        return std::move(m_text);
    }

private:
    QString m_text;
    QChar *m_begin;
    QChar *m_out;
    bool m_crPending = false;
};

// QStringDecoder keeps an unfinished UTF-8 sequence for the next piece; at the end of the body such a
// sequence is malformed, which only the decoder's state shows.
class Utf8Decoder : public QStringDecoder {
public:
    Utf8Decoder() : QStringDecoder(QStringDecoder::Utf8) {}
    bool unfinished() const { return state.remainingChars != 0; }
};

// Signals that a body of no declared charset is not UTF-8 after all.
struct NotUtf8 {};

class CharsetDecoder {
public:
    // A decoder of `checked` bytes (known to be well-formed in the charset) raises nothing.
    explicit CharsetDecoder(TextCharset charset, bool checked = false) : m_charset(charset), m_checked(checked) {}

    QChar *decode(QByteArrayView bytes, QChar *out) {
        switch (m_charset) {
            case TextCharset::utf8:
            case TextCharset::utf8OrLatin1:
                out = m_utf8.appendToBuffer(out, bytes);
                if (m_utf8.hasError() && !m_checked) {
                    fail();
                }
                return out;
            case TextCharset::latin1:
                return m_latin1.appendToBuffer(out, bytes);
            case TextCharset::ascii:
                for (const char c : bytes) {
                    const auto b = static_cast<unsigned char>(c);
                    if (b > 0x7F) {
                        throw core::FormatError("byte outside US-ASCII");
                    }
                    *out++ = QChar(b);
                }
                return out;
        }
        return out;
    }

    void finish() {
        if ((m_charset == TextCharset::utf8 || m_charset == TextCharset::utf8OrLatin1) && m_utf8.unfinished() &&
            !m_checked) {
            fail();
        }
    }

private:
    void fail() const {
        if (m_charset == TextCharset::utf8OrLatin1) {
            throw NotUtf8{};
        }
        throw core::FormatError("malformed UTF-8");
    }

    TextCharset m_charset;
    bool m_checked;
    Utf8Decoder m_utf8;
    QStringDecoder m_latin1{QStringDecoder::Latin1, QStringDecoder::Flag::Stateless};
};

// The end of the next quoted-printable piece: after a line feed, so that no escape or soft break is cut.
qsizetype quotedPrintablePieceEnd(QByteArrayView body, qsizetype from) {
    const qsizetype size = body.size();
    if (size - from <= kPieceSize) {
        return size;
    }
    const qsizetype lastLf = body.sliced(from, kPieceSize).lastIndexOf('\n');
    if (lastLf >= 0) {
        return from + lastLf + 1;
    }
    const qsizetype nextLf = body.indexOf('\n', from + kPieceSize);
    return nextLf < 0 ? size : nextLf + 1;
}

QString decodeOnce(QByteArrayView body, TransferEncoding encoding, TextCharset charset) {
    const qsizetype size = body.size();
    // One text unit per byte at most, however the bytes decode; a UTF-8 decoder may add a few at its end.
    const qsizetype maxBytes = encoding == TransferEncoding::base64 ? Base64StrictDecoder::maxOutput(size) : size;
    TextWriter writer(maxBytes + 4);
    CharsetDecoder chars(charset);
    switch (encoding) {
        case TransferEncoding::base64: {
            const auto piece = std::make_unique<char[]>(Base64StrictDecoder::maxOutput(kPieceSize));
            Base64StrictDecoder base64;
            for (qsizetype from = 0; from < size; from += kPieceSize) {
                const qsizetype length = std::min(kPieceSize, size - from);
                const char *end = base64.feed(body.sliced(from, length), piece.get());
                writer.commit(chars.decode(QByteArrayView(piece.get(), end - piece.get()), writer.cursor()));
            }
            base64.finish();
            break;
        }
        case TransferEncoding::quotedPrintable: {
            QByteArray piece;
            for (qsizetype from = 0; from < size;) {
                const qsizetype to = quotedPrintablePieceEnd(body, from);
                if (piece.size() < to - from) {
                    piece.resize(to - from);
                }
                const char *end = decodeQuotedPrintableStrictInto(body.sliced(from, to - from), piece.data());
                writer.commit(
                    chars.decode(QByteArrayView(piece.constData(), end - piece.constData()), writer.cursor()));
                from = to;
            }
            break;
        }
        case TransferEncoding::identity:
        case TransferEncoding::unknown:
            for (qsizetype from = 0; from < size; from += kPieceSize) {
                const qsizetype length = std::min(kPieceSize, size - from);
                writer.commit(chars.decode(body.sliced(from, length), writer.cursor()));
            }
            break;
    }
    chars.finish();
    return writer.take();
}

// Where the last whole UTF-8 sequence of the bytes ends: one cut by their end waits for the bytes after it.
qsizetype wholeSequencesEnd(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype lead = size - 1; lead >= 0 && lead >= size - 4; --lead) {
        const auto b = static_cast<unsigned char>(bytes[lead]);
        if ((b & 0xC0) != 0x80) {
            const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            return size - lead < length ? lead : size;
        }
    }
    return size;  // no sequence starts near the end: malformed, which the check finds
}

// Checks that bytes are text in a charset piece by piece, each piece while it is still in the cache.
class CharsetCheck {
public:
    explicit CharsetCheck(TextCharset charset) : m_charset(charset) {}

    // `bytes` are all the bytes so far; those after the last call are checked (all of them when `last`).
    // qm::core::FormatError when they are not text in the charset.
    void feed(QByteArrayView bytes, bool last) {
        const QByteArrayView fresh = bytes.sliced(m_checked);
        switch (m_charset) {
            case TextCharset::utf8:
            case TextCharset::utf8OrLatin1: {
                if (m_notUtf8) {
                    return;
                }
                const qsizetype end = last ? fresh.size() : wholeSequencesEnd(fresh);
                if (!fresh.first(end).isValidUtf8()) {
                    if (m_charset == TextCharset::utf8) {
                        throw core::FormatError("malformed UTF-8");
                    }
                    m_notUtf8 = true;
                }
                m_checked += end;
                return;
            }
            case TextCharset::ascii:
                for (const char c : fresh) {
                    if (static_cast<unsigned char>(c) > 0x7F) {
                        throw core::FormatError("byte outside US-ASCII");
                    }
                }
                break;
            case TextCharset::latin1:
                break;
        }
        m_checked = bytes.size();
    }

    // What the checked bytes are read in. US-ASCII reads as Latin-1: the same characters, without a check.
    TextCharset charset() const {
        const bool utf8 = m_charset == TextCharset::utf8 || (m_charset == TextCharset::utf8OrLatin1 && !m_notUtf8);
        return utf8 ? TextCharset::utf8 : TextCharset::latin1;
    }

private:
    TextCharset m_charset;
    qsizetype m_checked = 0;
    bool m_notUtf8 = false;
};

// The body with its transfer encoding undone (strictly) into `decoded`, and the charset checked on the way.
QByteArrayView checkedBytes(QByteArrayView body, TransferEncoding encoding, CharsetCheck &check, QByteArray &decoded) {
    const qsizetype size = body.size();
    switch (encoding) {
        case TransferEncoding::base64: {
            decoded = QByteArray(Base64StrictDecoder::maxOutput(size), Qt::Uninitialized);
            Base64StrictDecoder base64;
            char *out = decoded.data();
            for (qsizetype from = 0; from < size; from += kPieceSize) {
                out = base64.feed(body.sliced(from, std::min(kPieceSize, size - from)), out);
                check.feed(QByteArrayView(decoded.constData(), out), false);
            }
            base64.finish();
            decoded.truncate(out - decoded.constData());
            break;
        }
        case TransferEncoding::quotedPrintable: {
            decoded = QByteArray(size, Qt::Uninitialized);
            char *out = decoded.data();
            for (qsizetype from = 0; from < size;) {
                const qsizetype to = quotedPrintablePieceEnd(body, from);
                out = decodeQuotedPrintableStrictInto(body.sliced(from, to - from), out);
                check.feed(QByteArrayView(decoded.constData(), out), false);
                from = to;
            }
            decoded.truncate(out - decoded.constData());
            break;
        }
        case TransferEncoding::identity:
        case TransferEncoding::unknown:
            for (qsizetype from = 0; from < size; from += kPieceSize) {
                check.feed(body.first(std::min(size, from + kPieceSize)), false);
            }
            check.feed(body, true);
            return body;
    }
    check.feed(decoded, true);
    return decoded;
}

}  // namespace

QString decodeBodyTextReleasing(QByteArrayView body, TransferEncoding encoding, TextCharset charset) {
    CharsetCheck check(charset);
    QByteArray decoded;
    const QByteArrayView bytes = checkedBytes(body, encoding, check, decoded);
    TextWriter writer(bytes.size() + 4);
    // Nothing fails from here on: the body may go.
    if (bytes.data() != body.data()) {
        core::PageRelease(body.data(), body.data() + body.size()).all();
    }
    core::PageRelease release(bytes.data(), bytes.data() + bytes.size());
    CharsetDecoder chars(check.charset(), true);
    const qsizetype size = bytes.size();
    for (qsizetype from = 0; from < size; from += kPieceSize) {
        const qsizetype length = std::min(kPieceSize, size - from);
        writer.commit(chars.decode(bytes.sliced(from, length), writer.cursor()));
        release.upTo(bytes.data() + from + length);
    }
    return writer.take();
}

QString decodeBodyText(QByteArrayView body, TransferEncoding encoding, TextCharset charset) {
    try {
        return decodeOnce(body, encoding, charset);
    } catch (const NotUtf8 &) {
        return decodeOnce(body, encoding, TextCharset::latin1);
    }
}

}  // namespace qm::data::mime
