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

// Undoes the transfer encoding (strictly) piece by piece, handing each decoded piece to `use` with how far
// into the body the decoding has read.
template <typename Use>
void forEachDecodedPiece(QByteArrayView body, TransferEncoding encoding, Use &&use) {
    const qsizetype size = body.size();
    switch (encoding) {
        case TransferEncoding::base64: {
            const auto piece = std::make_unique<char[]>(Base64StrictDecoder::maxOutput(kPieceSize));
            Base64StrictDecoder base64;
            for (qsizetype from = 0; from < size; from += kPieceSize) {
                const qsizetype length = std::min(kPieceSize, size - from);
                const char *end = base64.feed(body.sliced(from, length), piece.get());
                use(QByteArrayView(piece.get(), end - piece.get()), from + length);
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
                use(QByteArrayView(piece.constData(), end - piece.constData()), to);
                from = to;
            }
            break;
        }
        case TransferEncoding::identity:
        case TransferEncoding::unknown:
            for (qsizetype from = 0; from < size; from += kPieceSize) {
                const qsizetype length = std::min(kPieceSize, size - from);
                use(body.sliced(from, length), from + length);
            }
            break;
    }
}

// With `release`, the body's pages go back as they are read; the bytes must have been checked (no failure
// may come after the first page has gone).
QString decodeOnce(QByteArrayView body, TransferEncoding encoding, TextCharset charset,
                   core::PageRelease *release = nullptr) {
    // One text unit per byte at most, however the bytes decode; a UTF-8 decoder may add a few at its end.
    const qsizetype size = body.size();
    const qsizetype maxBytes = encoding == TransferEncoding::base64 ? Base64StrictDecoder::maxOutput(size) : size;
    TextWriter writer(maxBytes + 4);
    CharsetDecoder chars(charset, release != nullptr);
    forEachDecodedPiece(body, encoding, [&](QByteArrayView piece, qsizetype read) {
        writer.commit(chars.decode(piece, writer.cursor()));
        if (release) {
            release->upTo(body.data() + read);
        }
    });
    chars.finish();
    return writer.take();
}

qsizetype utf8SequenceLength(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Where the last whole UTF-8 sequence of the bytes ends: one cut by their end waits for the bytes after it.
qsizetype wholeSequencesEnd(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype lead = size - 1; lead >= 0 && lead >= size - 4; --lead) {
        const auto b = static_cast<unsigned char>(bytes[lead]);
        if ((b & 0xC0) != 0x80) {
            return size - lead < utf8SequenceLength(b) ? lead : size;
        }
    }
    return size;  // no sequence starts near the end: malformed, which the check finds
}

// Checks that decoded pieces of a body are text in a charset, each piece while it is still in the cache.
// qm::core::FormatError when they are not.
class CharsetCheck {
public:
    explicit CharsetCheck(TextCharset charset) : m_charset(charset) {}

    void feed(QByteArrayView piece) {
        switch (m_charset) {
            case TextCharset::utf8:
            case TextCharset::utf8OrLatin1:
                feedUtf8(piece);
                break;
            case TextCharset::ascii:
                for (const char c : piece) {
                    if (static_cast<unsigned char>(c) > 0x7F) {
                        throw core::FormatError("byte outside US-ASCII");
                    }
                }
                break;
            case TextCharset::latin1:
                break;
        }
    }

    void finish() {
        if (!m_cut.isEmpty()) {
            checkUtf8(m_cut);  // a sequence the body ended in
        }
    }

    // What the checked bytes are read in. US-ASCII reads as Latin-1: the same characters, without a check.
    TextCharset charset() const {
        const bool utf8 = m_charset == TextCharset::utf8 || (m_charset == TextCharset::utf8OrLatin1 && !m_notUtf8);
        return utf8 ? TextCharset::utf8 : TextCharset::latin1;
    }

private:
    void feedUtf8(QByteArrayView piece) {
        if (m_notUtf8) {
            return;
        }
        if (!m_cut.isEmpty()) {
            // The sequence the last piece ended in takes its missing bytes from this one.
            const qsizetype missing = utf8SequenceLength(static_cast<unsigned char>(m_cut[0])) - m_cut.size();
            const qsizetype taken = std::min(missing, piece.size());
            m_cut.append(piece.first(taken));
            piece = piece.sliced(taken);
            if (taken < missing) {
                return;
            }
            checkUtf8(m_cut);
            m_cut.clear();
        }
        const qsizetype whole = wholeSequencesEnd(piece);
        checkUtf8(piece.first(whole));
        m_cut = piece.sliced(whole).toByteArray();
    }

    void checkUtf8(QByteArrayView bytes) {
        if (m_notUtf8 || bytes.isValidUtf8()) {
            return;
        }
        if (m_charset == TextCharset::utf8) {
            throw core::FormatError("malformed UTF-8");
        }
        m_notUtf8 = true;
    }

    TextCharset m_charset;
    QByteArray m_cut;
    bool m_notUtf8 = false;
};

}  // namespace

QString decodeBodyTextReleasing(QByteArrayView body, TransferEncoding encoding, TextCharset charset) {
    // Everything that can fail first, on pieces that are thrown away: the body stays as it was.
    CharsetCheck check(charset);
    forEachDecodedPiece(body, encoding, [&](QByteArrayView piece, qsizetype) { check.feed(piece); });
    check.finish();
    core::PageRelease release(body.data(), body.data() + body.size());
    return decodeOnce(body, encoding, check.charset(), &release);
}

QString decodeBodyText(QByteArrayView body, TransferEncoding encoding, TextCharset charset) {
    try {
        return decodeOnce(body, encoding, charset);
    } catch (const NotUtf8 &) {
        return decodeOnce(body, encoding, TextCharset::latin1);
    }
}

}  // namespace qm::data::mime
