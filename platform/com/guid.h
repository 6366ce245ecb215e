// GUIDs: class ids, interface ids and type library ids, and new unique ids.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/hex.h"

namespace com {

struct GUID {
    std::array<uint8_t, 16> bytes{};  // in the order of the text form, first digit first

    // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, any letter case) at
    // compile time; a malformed literal fails to compile.
    static consteval GUID Literal(std::string_view text) {
        auto g = Parse(text);
        if (!g)
            throw "malformed GUID literal";
        return *g;
    }
    // Parses the same forms at run time; nullopt for anything else.
    static constexpr std::optional<GUID> Parse(std::string_view text) {
        if (text.size() == 38 && text.front() == '{' && text.back() == '}')
            text = text.substr(1, 36);
        if (text.size() != 36)
            return std::nullopt;
        GUID g;
        size_t b = 0;
        for (size_t i = 0; i < 36;) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (text[i] != '-')
                    return std::nullopt;
                ++i;
                continue;
            }
            int hi = sys::HexValue(text[i]), lo = sys::HexValue(text[i + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            g.bytes[b++] = static_cast<uint8_t>(hi * 16 + lo);
            i += 2;
        }
        return g;
    }

    // "{9B07A8E0-30C2-11D4-998B-0050DA52FC5F}": braces, dashes, upper-case digits.
    std::string ToString() const;
    // 32 upper-case hexadecimal digits without braces or dashes.
    std::string ToHex() const;

    // A new random (version 4) GUID.
    static GUID New();

    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};

// The null GUID.
inline constexpr GUID GUID_NULL{};

}  // namespace com
