// REG_SZ data: UTF-8 text to UTF-16LE bytes and back.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/sys/utf8.h"

namespace registry {
namespace {

void PutUnit(std::vector<uint8_t>& out, uint32_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

}  // namespace

std::vector<uint8_t> EncodeString(const std::string& s) {
    std::vector<uint8_t> out;
    out.reserve(s.size() * 2 + 2);
    size_t i = 0;
    while (i < s.size()) {
        const char32_t c = sys::utf8::NextCharOrReplacement(s, i);
        if (c >= 0x10000) {
            PutUnit(out, 0xD800 + ((c - 0x10000) >> 10));
            PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            PutUnit(out, c);
        }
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
        sys::utf8::Append(out, c);
    }
    return out;
}

}  // namespace registry
