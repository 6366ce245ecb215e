// Hexadecimal digits, the one reader of them: GUIDs, percent- and quoted-printable escapes,
// the _xHHHH_ escapes of package texts.
#pragma once

namespace sys {

// The value of a hexadecimal digit (either case); -1 for any other character.
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace sys
