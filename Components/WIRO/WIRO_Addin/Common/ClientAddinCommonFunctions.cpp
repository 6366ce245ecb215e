#include "Common/ClientAddinCommonFunctions.h"

#include <chrono>
#include <cmath>
#include <optional>

#include "Common/CFastString.h"
#include "platform/ui/event_loop.h"

namespace wiro {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The next character of a UTF-8 text at `i` (advanced past it); a malformed sequence yields
// U+FFFD and skips one byte.
char32_t NextCodePoint(const std::string& s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t length = 0;
    char32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    }
    bool ok = length != 0 && i + length <= s.size();
    for (size_t k = 1; ok && k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            ok = false;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

std::string Utf8Of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// "%XX" for every byte of the character's UTF-8 form.
std::string PercentBytes(char32_t cp) {
    std::string out;
    for (char c : Utf8Of(cp)) {
        auto b = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

double RoundHalfToEven(double d) {
    double r = std::round(d);  // halves away from zero
    if (std::fabs(d - std::trunc(d)) == 0.5)
        r = 2.0 * std::round(d / 2.0);
    return r;
}

}  // namespace

std::string URLEncode(const std::string& s) {
    if (s.empty())
        return std::string();
    CFastString builder;
    for (size_t i = 0; i < s.size();) {
        char32_t c = NextCodePoint(s, i);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            builder.Append(std::string(1, static_cast<char>(c)));
        } else if (c >= 128 && c <= 255) {
            builder.Append(Utf8Of(c));  // not escaped: the character itself
        } else if (c == ' ') {
            builder.Append("+");
        } else if (c < 256) {
            std::string escape = "%";
            escape += kHex[c >> 4];  // "%0A" for one hexadecimal digit
            escape += kHex[c & 0x0F];
            builder.Append(escape);
        } else {
            // 256 and above, also beyond the Basic Multilingual Plane: the whole character's
            // UTF-8 bytes (encoding the two halves of a surrogate pair apart would corrupt it).
            builder.Append(PercentBytes(c));
        }
    }
    return com::CStr(builder.ToString(""));
}

bool CBoolSafe(const com::Variant& v) {
    try {
        return com::CBool(v);
    } catch (...) {
        return false;
    }
}

int32_t CLngSafe(const com::Variant& v) {
    try {
        return com::CLng(v);
    } catch (...) {
        return 0;
    }
}

std::string CStrSafe(const com::Variant& v) {
    try {
        return com::CStr(v);
    } catch (...) {
        return std::string();
    }
}

void ThrottledDoEvents() {
    // The time of the last pump in whole seconds, kept for the library's life. The loop's clock
    // is monotonic, so the elapsed time is the real time between calls, midnight or not.
    static std::optional<double> lastPump;
    ui::EventLoop& loop = ui::EventLoop::Instance();
    double now = std::chrono::duration<double>(loop.Now().time_since_epoch()).count();
    if (lastPump && now - *lastPump < 2.0)
        return;
    lastPump = RoundHalfToEven(now);
    loop.DoEvents();
}

}  // namespace wiro
