#pragma once

namespace qm::domain {

// The white space of an ECMAScript pattern's \s, per UTF-16 unit (nothing outside the BMP is white space): the
// address and classification rules were first written as such patterns, and their results must not change.
constexpr bool isPatternSpace(char16_t c) {
    switch (c) {
        case u'\t':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case u' ':
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace qm::domain
