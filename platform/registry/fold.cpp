/*
 * Folds a UTF-8 name to lower case one character at a time. FoldCase decodes each two- or
 * three-byte sequence to a code point, Lower maps capitals of the listed scripts to their small
 * letters, and Append encodes the result back. ASCII bytes fold in place; longer or malformed
 * sequences are copied unchanged.
 */
#include "platform/registry/fold.h"

#include <cstdint>

namespace registry::detail {
namespace {

char32_t Lower(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    // Latin-1: À..Þ except the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    // Latin Extended-A: mostly capital/small pairs at even/odd positions.
    if (c == 0x130)
        return 'i';  // capital I with dot
    // Capitals sit at even code points here and at odd ones in the next range: 0x100 becomes 0x101
    // and 0x139 becomes 0x13A, while a small letter comes back as it is.
    if (c >= 0x100 && c <= 0x137)
        return (c % 2 == 0) ? c + 1 : c;
    if (c >= 0x139 && c <= 0x148)
        return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177)
        return (c % 2 == 0) ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x179 && c <= 0x17E)
        return (c % 2 == 1) ? c + 1 : c;
    // Greek.
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 0x3F;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 0x20;
    // Cyrillic.
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    return c;
}

// Encodes `c` as UTF-8 in one to four bytes. Lower can turn a two-byte letter into a one-byte one
// (0x130 to 'i'), so the output may be shorter than the input.
void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string FoldCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>((b >= 'A' && b <= 'Z') ? b + 0x20 : b);
            ++i;
            continue;
        }
        // Only the two- and three-byte forms can hold a letter that folds; longer or malformed
        // sequences are copied byte for byte.
        size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
        bool ok = len != 0 && i + len <= s.size();
        // Starts from the lead byte's payload bits. For C3 84 that is 0x03, and the loop makes
        // (0x03 << 6) | 0x04 = 0xC4, which Lower turns into 0xE4 and Append writes as C3 A4.
        char32_t c = len == 2 ? (b & 0x1F) : (b & 0x0F);
        for (size_t k = 1; ok && k < len; ++k) {
            auto cb = static_cast<uint8_t>(s[i + k]);
            if ((cb & 0xC0) != 0x80)
                ok = false;
            c = (c << 6) | (cb & 0x3F);
        }
        // A bad continuation byte, or an overlong form such as C1 81 (which decodes to 0x41),
        // copies only the lead byte; the bytes after it are then met one by one as their own
        // sequences.
        if (!ok || (len == 2 && c < 0x80) || (len == 3 && c < 0x800)) {
            out += s[i];
            ++i;
            continue;
        }
        Append(out, Lower(c));
        i += len;
    }
    return out;
}

}  // namespace registry::detail
