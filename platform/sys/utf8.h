// Reading and writing UTF-8 one character at a time: the one decoder the platform and the
// system share, so that every place treats malformed text the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sys::utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

// The character that starts at `i`, advancing `i` past it; kInvalid (advancing one byte) for a
// byte that does not start a well-formed sequence: overlong forms, surrogates and values above
// U+10FFFF are not characters.
inline char32_t NextChar(std::string_view s, size_t& i) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t c = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kInvalid;
    }
    if (i + length > s.size()) {
        ++i;
        return kInvalid;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kInvalid;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kInvalid;
    }
    i += length;
    return c;
}

inline void Append(std::string& out, char32_t c) {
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

// The character at `i` as NextChar reads it, with U+FFFD for a malformed byte.
inline char32_t NextCharOrReplacement(std::string_view s, size_t& i) {
    const char32_t c = NextChar(s, i);
    return c == kInvalid ? 0xFFFD : c;
}

// The UTF-8 form of one character.
inline std::string Encode(char32_t c) {
    std::string out;
    Append(out, c);
    return out;
}

// The longest start of the text of at most `most` bytes that does not end inside a character.
inline std::string_view Start(std::string_view s, size_t most) {
    if (s.size() <= most)
        return s;
    while (most > 0 && (static_cast<uint8_t>(s[most]) & 0xC0) == 0x80)
        --most;
    return s.substr(0, most);
}

// True when the whole text is well-formed UTF-8.
inline bool IsValid(std::string_view s) {
    for (size_t i = 0; i < s.size();)
        if (NextChar(s, i) == kInvalid)
            return false;
    return true;
}

}  // namespace sys::utf8
