#pragma once

#include <QByteArrayView>
#include <QChar>

namespace qm::data::mime {

// Small lexical pieces that every MIME grammar here shares.

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Space or horizontal tab: what folds header lines and pads quoted-printable lines.
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
constexpr bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// The value of one hexadecimal digit (either case), or -1.
constexpr int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}
constexpr int hexValue(char c) {
    return hexValue(char16_t(static_cast<unsigned char>(c)));
}
constexpr int hexValue(QChar c) {
    return hexValue(c.unicode());
}

// The byte two hexadecimal digits spell ("=C3", "%E2" after the marker), or -1 when either is not one.
template <typename Char>
constexpr int hexPair(Char high, Char low) {
    const int h = hexValue(high);
    const int l = hexValue(low);
    return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

// Header and parameter names compare without regard to ASCII case.
inline bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace qm::data::mime
