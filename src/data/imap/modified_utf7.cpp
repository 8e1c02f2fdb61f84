/*
 * Converts mailbox names between QString and IMAP's modified UTF-7. Encoding copies printable
 * ASCII, writes "&" as "&-", and hands each run of other UTF-16 units to appendBase64 between "&"
 * and "-". Decoding reverses this with decodeRun and the kDecode table; a run it cannot decode is
 * copied back as raw text and reported through `malformed`.
 */
#include "data/imap/modified_utf7.h"

#include <array>
#include <optional>

namespace qm::data::imap {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

// Maps each byte to its 6-bit value in kAlphabet, or -1 for any byte outside it, so decodeRun
// rejects bad characters by sign alone.
constexpr std::array<qint8, 256> makeDecodeTable() {
    std::array<qint8, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<qint8>(i);
    }
    return table;
}
constexpr auto kDecode = makeDecodeTable();

// Space through tilde, "&" included; the caller escapes "&" itself.
bool isDirect(char16_t c) {
    return c >= 0x20 && c <= 0x7e;
}

void appendBase64(QByteArray &out, QStringView run) {
    quint32 bits = 0;
    int count = 0;
    for (const QChar ch : run) {
        const char16_t unit = ch.unicode();
        // Each unit is fed high byte first, so the base64 carries big-endian UTF-16.
        for (const quint8 byte : {quint8(unit >> 8), quint8(unit & 0xff)}) {
            bits = (bits << 8) | byte;
            count += 8;
            // Fewer than six bits stay pending between bytes, so the 32-bit accumulator never
            // drops bits still to be written.
            while (count >= 6) {
                count -= 6;
                out.append(kAlphabet[(bits >> count) & 0x3f]);
            }
        }
    }
    // Leftover bits are zero-padded on the right with no "=" padding; e.g. one unit has 16 bits:
    // two characters take 12, and the last 4 become a third character.
    if (count > 0) {
        out.append(kAlphabet[(bits << (6 - count)) & 0x3f]);
    }
}

// The UTF-16 text of one "&...-" run (without "&" and "-"); none when it is not well formed.
std::optional<QString> decodeRun(QByteArrayView run) {
    QString text;
    quint32 bits = 0;
    int count = 0;
    QByteArray bytes;
    for (const char c : run) {
        const qint8 value = kDecode[static_cast<unsigned char>(c)];
        if (value < 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | quint32(value);
        count += 6;
        // Pending bits stay below 14, so each character completes at most one byte.
        if (count >= 8) {
            count -= 8;
            bytes.append(char((bits >> count) & 0xff));
        }
    }
    // Padding bits must be fewer than six and zero; UTF-16 needs whole units.
    if ((bits & ((1u << count) - 1)) != 0 || bytes.size() % 2 != 0 || bytes.isEmpty()) {
        return std::nullopt;
    }
    // Bytes pair into UTF-16 units high byte first, matching appendBase64.
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        text.append(QChar(char16_t((quint8(bytes[i]) << 8) | quint8(bytes[i + 1]))));
    }
    // A high surrogate must be followed by a low one, and a lone low surrogate fails the run.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) {
                return std::nullopt;
            }
            ++i;
        } else if (text[i].isLowSurrogate()) {
            return std::nullopt;
        }
    }
    return text;
}

}  // namespace

QByteArray encodeModifiedUtf7(QStringView name) {
    QByteArray out;
    out.reserve(name.size());
    qsizetype i = 0;
    while (i < name.size()) {
        const char16_t c = name[i].unicode();
        if (isDirect(c)) {
            out.append(char(c));
            if (c == u'&') {
                out.append('-');
            }
            ++i;
            continue;
        }
        // The whole non-printable run becomes one base64 block, which keeps surrogate pairs
        // together.
        qsizetype end = i;
        while (end < name.size() && !isDirect(name[end].unicode())) {
            ++end;
        }
        out.append('&');
        appendBase64(out, name.sliced(i, end - i));
        out.append('-');
        i = end;
    }
    return out;
}

QString decodeModifiedUtf7(QByteArrayView wire, bool *malformed) {
    if (malformed) {
        *malformed = false;
    }
    // A byte of 0x80 or above means the name is UTF-8, so the whole name is decoded that way.
    for (const char c : wire) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return QString::fromUtf8(wire);
        }
    }
    QString out;
    out.reserve(wire.size());
    qsizetype i = 0;
    while (i < wire.size()) {
        const char c = wire[i];
        if (c != '&') {
            out.append(QLatin1Char(c));
            ++i;
            continue;
        }
        // With no closing "-", the rest of the name is kept as Latin-1 and flagged.
        const qsizetype dash = wire.indexOf('-', i + 1);
        if (dash < 0) {
            if (malformed) {
                *malformed = true;
            }
            out.append(QLatin1StringView(wire.sliced(i)));
            break;
        }
        const QByteArrayView run = wire.sliced(i + 1, dash - i - 1);
        // "&-" is a literal "&".
        if (run.isEmpty()) {
            out.append(u'&');
        } else if (const auto text = decodeRun(run)) {
            out.append(*text);
        } else {
            if (malformed) {
                *malformed = true;
            }
            // Keeps the whole failed run, "&" through "-", as sent.
            out.append(QLatin1StringView(wire.sliced(i, dash + 1 - i)));
        }
        i = dash + 1;
    }
    return out;
}

}  // namespace qm::data::imap
