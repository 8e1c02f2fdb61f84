/*
 * Decodes RFC 2047 encoded words in header text and encodes unstructured header values for
 * writing. Decoding first splits the text into plain runs and well-formed words in known charsets,
 * each word's B or Q payload already turned into bytes. A second pass joins consecutive words of
 * one charset and decodes their bytes together with Charset::decodeLenient. Blank runs lying
 * between two words are dropped. Encoding folds printable ASCII at blanks, and turns anything else
 * into UTF-8 Q words whose size is budgeted per line.
 */
#include "data/mime/encoded_words.h"

#include "core/errors/errors.h"
#include "data/mime/charset.h"
#include "data/mime/lexical.h"
#include "data/mime/transfer_encoding.h"

#include <QList>

#include <optional>
#include <vector>

namespace qm::data::mime {

namespace {

// raw is a view into the caller's text, so segments are valid only while that text lives. Plain
// runs leave isWord false, with empty charsetName and bytes.
struct Segment {
    QStringView raw;
    bool isWord = false;     // a well-formed encoded word in a known charset
    QByteArray charsetName;  // lower-cased, without RFC 2231 language
    QByteArray bytes;        // the word's decoded bytes
};

// "_" becomes a space and "=" followed by a hex pair becomes that byte, so "a_b=20c" gives "a b
// c". An "=" not followed by a pair is kept as itself. Non-ASCII characters are appended as their
// UTF-8 bytes.
QByteArray decodeQWord(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const int byte = c == u'=' && i + 2 < text.size() ? hexPair(text[i + 1], text[i + 2]) : -1;
        if (c == u'_') {
            out.append(' ');
        } else if (byte >= 0) {
            out.append(char(byte));
            i += 2;
        } else if (c.unicode() < 0x80) {
            out.append(char(c.unicode()));
        } else {
            out.append(QString(c).toUtf8());
        }
    }
    return out;
}

// Parses an encoded word starting at `start` ("=?"); returns its end (just after "?=") or -1.
qsizetype parseWord(QStringView text, qsizetype start, Segment &word) {
    // The charset run stops at "?", at a space, control character or DEL, or after 65 characters.
    // Anything other than "?" there, or an empty run, rejects the word.
    const qsizetype n = text.size();
    qsizetype i = start + 2;
    const qsizetype charsetStart = i;
    while (i < n && text[i] != u'?' && text[i].unicode() > 32 && text[i].unicode() < 127 && i - charsetStart <= 64) {
        ++i;
    }
    if (i >= n || text[i] != u'?' || i == charsetStart) {
        return -1;
    }
    // An RFC 2231 language suffix is cut off, so "UTF-8*en" becomes "utf-8".
    QByteArray charset = text.sliced(charsetStart, i - charsetStart).toLatin1().toLower();
    if (const qsizetype star = charset.indexOf('*'); star >= 0) {
        charset.truncate(star);
    }
    ++i;
    // The encoding must be a single letter, B or Q in either case, followed by "?".
    if (i + 1 >= n || text[i + 1] != u'?') {
        return -1;
    }
    const char16_t encoding = text[i].toLower().unicode();
    if (encoding != u'b' && encoding != u'q') {
        return -1;
    }
    i += 2;
    const qsizetype textStart = i;
    // The payload may not hold "?", spaces or control characters, and must be closed by "?=".
    while (i < n && text[i] != u'?' && text[i].unicode() > 32 && text[i].unicode() != 127) {
        ++i;
    }
    if (i + 1 >= n || text[i] != u'?' || text[i + 1] != u'=') {
        return -1;
    }
    const QStringView encoded = text.sliced(textStart, i - textStart);
    if (encoding == u'b') {
        const QByteArray ascii = encoded.toLatin1();
        // Strict Base64 is tried first; damaged words still decode through the lenient decoder
        // instead of staying raw.
        try {
            word.bytes = decodeBase64Strict(ascii);
        } catch (const core::FormatError &) {
            word.bytes = decodeBase64Lenient(ascii);
        }
    } else {
        word.bytes = decodeQWord(encoded);
    }
    word.charsetName = charset;
    // raw spans from "=?" through the closing "?=".
    word.raw = text.sliced(start, i + 2 - start);
    word.isWord = true;
    return i + 2;
}

Segment plainSegment(QStringView raw) {
    Segment segment;
    segment.raw = raw;
    return segment;
}

// Only space, tab, CR and LF count as blanks.
bool isBlankOnly(QStringView text) {
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Text without "=?" cannot hold a word and is copied unchanged.
QString decodeEncodedWords(QStringView text) {
    if (!text.contains(u"=?")) {
        return text.toString();
    }
    std::vector<Segment> segments;
    qsizetype plainStart = 0;
    qsizetype i = 0;
    // When parsing fails or the charset is unknown, the scan moves on by one character, so that
    // "=?" stays in the current plain run.
    while (i + 1 < text.size()) {
        if (text[i] == u'=' && text[i + 1] == u'?') {
            Segment word;
            const qsizetype end = parseWord(text, i, word);
            if (end > 0 && Charset::lookup(word.charsetName)) {
                if (i > plainStart) {
                    segments.push_back(plainSegment(text.sliced(plainStart, i - plainStart)));
                }
                segments.push_back(std::move(word));
                i = end;
                plainStart = end;
                continue;
            }
        }
        ++i;
    }
    // Text after the last word, or all of it when no word was found, becomes the final plain run.
    if (plainStart < text.size()) {
        segments.push_back(plainSegment(text.sliced(plainStart)));
    }

    QString out;
    out.reserve(text.size());
    QByteArray pendingCharset;
    QByteArray pendingBytes;
    // Word charset names are never empty, because lookup refuses empty names, so a non-empty
    // pendingCharset means bytes are waiting. The lookup was already checked when the word was
    // accepted.
    auto flush = [&] {
        if (!pendingCharset.isEmpty()) {
            out += Charset::lookup(pendingCharset)->decodeLenient(pendingBytes);
            pendingCharset.clear();
            pendingBytes.clear();
        }
    };
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const Segment &segment = segments[s];
        if (!segment.isWord) {
            // Only a blank run with a word on each side is dropped. For example, "=?utf-8?Q?a?=
            // =?utf-8?Q?b?=" yields "ab", while blanks before the first word or after the last are
            // kept.
            const bool betweenWords = s > 0 && s + 1 < segments.size() && segments[s - 1].isWord &&
                                      segments[s + 1].isWord && isBlankOnly(segment.raw);
            if (betweenWords) {
                continue;
            }
            flush();
            out += segment.raw;
            continue;
        }
        // A change of charset decodes the pending bytes before starting a new run.
        if (segment.charsetName != pendingCharset) {
            flush();
            pendingCharset = segment.charsetName;
        }
        // Bytes of consecutive words in one charset are decoded as one buffer, so a multibyte
        // character split across two words is rebuilt.
        pendingBytes += segment.bytes;
    }
    flush();
    return out;
}

// 8-bit bytes are turned into text first, so that the word scanner works on characters.
QString decodeEncodedWords(QByteArrayView raw) {
    return decodeEncodedWords(QStringView(decodeUtf8OrLatin1(raw)));
}

QByteArray encodeUnstructuredHeader(QStringView rawText, int nameLength) {
    constexpr int kLineLimit = 76;
    QString text = rawText.toString();
    // A line break must never start a new header line.
    for (QChar &c : text) {
        if (c == u'\r' || c == u'\n') {
            c = u' ';
        }
    }
    // Plain means printable ASCII or tab only.
    bool plain = true;
    for (const QChar c : text) {
        if ((c.unicode() < 32 && c != u'\t') || c.unicode() > 126) {
            plain = false;
            break;
        }
    }
    // Text that merely looks like an encoded word must be encoded itself, or readers would decode it.
    if (text.contains(u"=?")) {
        plain = false;
    }
    // For example, "Subject" (7) uses 9 columns before the value.
    const int firstLineUsed = nameLength + 2;  // "Name: "
    if (plain) {
        // Fold before blanks; a word too long for any line (over 900 characters) goes the encoded way.
        const QByteArray ascii = text.toLatin1();
        // A run of more than 900 non-blank bytes cannot be folded at a blank, so the whole value
        // is Q-encoded instead.
        bool foldable = true;
        int run = 0;
        for (const char c : ascii) {
            run = isBlank(c) ? 0 : run + 1;
            if (run > 900) {
                foldable = false;
                break;
            }
        }
        if (foldable) {
            // For example, a 69-byte subject after "Subject: " ends exactly at column 78 and goes
            // out unfolded.
            if (firstLineUsed + ascii.size() <= 78) {
                return ascii;
            }
            QByteArray out;
            out.reserve(ascii.size() + ascii.size() / 30);
            qsizetype column = firstLineUsed;
            qsizetype i = 0;
            while (i < ascii.size()) {
                // Next piece: blanks plus the following word.
                qsizetype j = i;
                while (j < ascii.size() && isBlank(ascii[j])) {
                    ++j;
                }
                while (j < ascii.size() && !isBlank(ascii[j])) {
                    ++j;
                }
                const qsizetype length = j - i;
                const bool startsWithBlank = isBlank(ascii[i]);
                // The CRLF goes before the piece's blank, which then serves as the folded line's
                // leading whitespace. A piece that starts without a blank never breaks, and a
                // single piece longer than the line stays whole.
                if (column + length > 78 && startsWithBlank && column > 1) {
                    out.append("\r\n");
                    column = 0;
                }
                out.append(ascii.constData() + i, length);
                column += length;
                i = j;
            }
            return out;
        }
    }

    // RFC 2047 Q words in UTF-8: never split a character, keep each line within 76 characters.
    constexpr QByteArrayView kPrefix = "=?utf-8?Q?";
    constexpr QByteArrayView kSuffix = "?=";
    // 10 bytes of prefix plus 2 of suffix give an overhead of 12.
    const int overhead = int(kPrefix.size() + kSuffix.size());
    QByteArray out;
    QByteArray word;
    // For "Subject", 76 - 9 - 12 leaves 55 bytes of payload. The floor of 8 keeps room when a
    // header name is very long.
    int budget = std::max(8, kLineLimit - firstLineUsed - overhead);
    // Continuation lines start with a space, so later budgets are 76 - 1 - 12 = 63.
    auto closeWord = [&] {
        if (!out.isEmpty()) {
            out.append("\r\n ");
        }
        out.append(kPrefix.data(), kPrefix.size());
        out.append(word);
        out.append(kSuffix.data(), kSuffix.size());
        word.clear();
        budget = kLineLimit - 1 - overhead;
    };
    // Each code point is encoded as a whole, so its escapes are never split across two words.
    const QList<uint> codePoints = text.toUcs4();
    for (const uint cp : codePoints) {
        const QByteArray utf8 = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1).toUtf8();
        QByteArray encoded;
        for (const char ch : utf8) {
            const auto b = static_cast<unsigned char>(ch);
            // Only letters, digits and "!*+-/" pass literally, and a space becomes "_". Everything
            // else, including "=", "?" and "_", becomes "=" plus two hex digits, so nothing in the
            // payload can end the word or be read as a space.
            if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '!' || b == '*' ||
                b == '+' || b == '-' || b == '/') {
                encoded.append(char(b));
            } else if (b == ' ') {
                encoded.append('_');
            } else {
                encoded.append('=');
                encoded.append(kHexDigits[b >> 4]);
                encoded.append(kHexDigits[b & 15]);
            }
        }
        // A word is closed before it would exceed the budget. The non-empty check means one
        // character always goes into a word, even when its escapes alone exceed the budget.
        if (!word.isEmpty() && word.size() + encoded.size() > budget) {
            closeWord();
        }
        word.append(encoded);
    }
    if (!word.isEmpty() || out.isEmpty()) {
        closeWord();
    }
    return out;
}

}  // namespace qm::data::mime
