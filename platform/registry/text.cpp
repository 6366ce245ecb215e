// REG_SZ data: UTF-8 text to UTF-16LE bytes and back.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace registry {
namespace {

void PutUnit(std::vector<uint8_t>& out, uint32_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

void PutUtf8(std::string& out, char32_t c) {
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

std::vector<uint8_t> EncodeString(const std::string& s) {
    std::vector<uint8_t> out;
    out.reserve(s.size() * 2 + 2);
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<uint8_t>(s[i]);
        char32_t c = 0xFFFD;
        size_t len = b < 0x80             ? 1
                     : (b & 0xE0) == 0xC0 ? 2
                     : (b & 0xF0) == 0xE0 ? 3
                     : (b & 0xF8) == 0xF0 ? 4
                                          : 0;
        if (len == 1) {
            c = b;
        } else if (len != 0 && i + len <= s.size()) {
            char32_t v = b & (0x7F >> len);
            bool ok = true;
            for (size_t k = 1; k < len; ++k) {
                auto cb = static_cast<uint8_t>(s[i + k]);
                if ((cb & 0xC0) != 0x80)
                    ok = false;
                v = (v << 6) | (cb & 0x3F);
            }
            static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= kMin[len] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
                c = v;
            else
                len = 1;  // a malformed sequence stands for one replacement character
        } else {
            len = 1;
        }
        if (c >= 0x10000) {
            PutUnit(out, 0xD800 + ((c - 0x10000) >> 10));
            PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            PutUnit(out, c);
        }
        i += len;
    }
    PutUnit(out, 0);
    return out;
}

std::string DecodeString(const std::vector<uint8_t>& bytes) {
    // An odd last byte is the low half of a last code unit whose high half is zero, as a text
    // made from the bytes would read it.
    std::vector<uint16_t> units((bytes.size() + 1) / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        units[i / 2] |= static_cast<uint16_t>(bytes[i] << ((i % 2) * 8));
    if (!units.empty() && units.back() == 0)
        units.pop_back();
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        PutUtf8(out, c);
    }
    return out;
}

}  // namespace registry
