/*
 * Folds case in UTF-8 text by mapping each character to a small form: ASCII directly, and other
 * code points through Lower. Lower covers Latin-1, Latin Extended-A, Greek and Cyrillic capitals
 * and returns anything else unchanged.
 */
#include <cstdint>

#include "platform/sys/sys.h"
#include "platform/sys/utf8.h"

namespace sys {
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
    // Capitals sit at even code points here: 0x100 gives 0x101, while 0x101, already small, stays.
    if (c >= 0x100 && c <= 0x137)
        return (c % 2 == 0) ? c + 1 : c;
    // In this range the capitals are odd: 0x139 gives 0x13A.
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

}  // namespace

std::string FoldCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            // ASCII never needs NextChar: the single byte is folded and copied.
            out += static_cast<char>((b >= 'A' && b <= 'Z') ? b + 0x20 : b);
            ++i;
            continue;
        }
        // A malformed sequence is copied byte for byte.
        const size_t start = i;
        const char32_t c = sys::utf8::NextChar(s, i);
        // Only the byte at start is copied; i stays where NextChar left it.
        if (c == sys::utf8::kInvalid)
            out += s[start];
        else
            sys::utf8::Append(out, Lower(c));
    }
    return out;
}

}  // namespace sys
