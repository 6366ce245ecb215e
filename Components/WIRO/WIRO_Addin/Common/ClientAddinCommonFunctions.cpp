#include "Common/ClientAddinCommonFunctions.h"

#include <chrono>
#include <cmath>
#include <optional>

#include "Common/CFastString.h"
#include "platform/com/variant.h"
#include "platform/sys/utf8.h"
#include "platform/ui/event_loop.h"

namespace wiro {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// "%XX" for every byte of the character's UTF-8 form.
std::string PercentBytes(char32_t cp) {
    std::string out;
    for (char c : sys::utf8::Encode(cp)) {
        auto b = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

}  // namespace

std::string URLEncode(const std::string& s) {
    if (s.empty())
        return std::string();
    CFastString builder;
    for (size_t i = 0; i < s.size();) {
        char32_t c = sys::utf8::NextCharOrReplacement(s, i);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            builder.Append(std::string(1, static_cast<char>(c)));
        } else if (c >= 128 && c <= 255) {
            builder.Append(sys::utf8::Encode(c));  // not escaped: the character itself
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
    lastPump = com::RoundHalfEven(now);
    loop.DoEvents();
}

std::string Replace(const std::string& sText, const std::string& sFind, const std::string& sWith) {
    if (sFind.empty())
        return sText;
    std::string result;
    size_t from = 0;
    for (size_t at; (at = sText.find(sFind, from)) != std::string::npos; from = at + sFind.size())
        result.append(sText, from, at - from).append(sWith);
    return result.append(sText, from);
}

}  // namespace wiro
