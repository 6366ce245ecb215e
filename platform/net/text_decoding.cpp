/*
 * Turns an answer's bytes into valid UTF-8. DecodeText first looks for a byte order mark, which
 * wins over any charset and is skipped. Otherwise it takes the charset parameter of the
 * Content-Type and hands the bytes to one of three decoders. Each decoder appends code points
 * through sys::utf8::Append, and an unknown or absent charset falls back to UTF-8 sanitizing.
 */
#include "platform/net/text_decoding.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/sys/utf8.h"

namespace net {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Copies valid UTF-8 through and replaces each invalid byte.
std::string SanitizeUtf8(const uint8_t* p, size_t n) {
    const std::string_view text(reinterpret_cast<const char*>(p), n);
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n;)
        sys::utf8::Append(out, sys::utf8::NextCharOrReplacement(text, i));
    return out;
}

std::string DecodeUtf16(const uint8_t* p, size_t n, bool bigEndian) {
    std::string out;
    out.reserve(n);
    auto unit = [&](size_t i) -> uint32_t {
        // Builds a 16-bit unit from bytes i and i+1 in the chosen byte order. For example, bytes
        // 0x3D 0xD8 read little-endian give 0xD83D.
        return bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
    };
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        uint32_t u = unit(i);
        // A high surrogate is combined only when a whole second unit follows (i + 3 < n) and that
        // unit is a low surrogate. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
            uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                sys::utf8::Append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate that could not be paired, of either half, becomes U+FFFD.
        sys::utf8::Append(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    // An odd byte left at the end is one incomplete unit and yields a single U+FFFD.
    if (i < n)
        sys::utf8::Append(out, kReplacement);
    return out;
}

// Windows-1252 from 0x80 to 0x9F; the rest of the page is ISO-8859-1.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string DecodeSingleByte(const uint8_t* p, size_t n, bool cp1252) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        // Every byte is taken as the code point of the same value, except that with cp1252 the
        // range 0x80 to 0x9F is looked up; for example, 0x85 reads kCp1252High[5].
        sys::utf8::Append(out, (cp1252 && c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

// Lower-cases the whole text, so charset names compare in lower case. The value ends at the first
// ';', blank or tab and loses enclosing double quotes; for example, text/html; Charset="UTF-16LE"
// gives utf-16le.
std::string CharsetOf(const std::string& contentType) {
    std::string lower = contentType;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto pos = lower.find("charset=");
    if (pos == std::string::npos)
        return {};
    std::string value = lower.substr(pos + 8);
    auto end = value.find_first_of("; \t");
    if (end != std::string::npos)
        value.resize(end);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::string DecodeText(const std::vector<uint8_t>& body, const std::string& contentType) {
    const uint8_t* p = body.data();
    size_t n = body.size();
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return SanitizeUtf8(p + 3, n - 3);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return DecodeUtf16(p + 2, n - 2, false);
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return DecodeUtf16(p + 2, n - 2, true);
    std::string charset = CharsetOf(contentType);
    // A plain utf-16 charset without a mark is read little-endian.
    if (charset == "utf-16" || charset == "utf-16le")
        return DecodeUtf16(p, n, false);
    if (charset == "utf-16be")
        return DecodeUtf16(p, n, true);
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii")
        return DecodeSingleByte(p, n, false);
    if (charset == "windows-1252" || charset == "cp1252")
        return DecodeSingleByte(p, n, true);
    // An empty or unlisted charset, utf-8 included, ends here.
    return SanitizeUtf8(p, n);
}

}  // namespace net
