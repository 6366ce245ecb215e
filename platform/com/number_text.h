// Reading numbers written as text, as the language's conversions read them (internal).
#pragma once

#include <cstdint>
#include <string_view>

namespace com::detail {

struct NumberText {
    enum Kind { kNotANumber, kDecimal, kRadix, kTooLarge } kind = kNotANumber;
    double value = 0;   // kDecimal
    uint64_t bits = 0;  // kRadix: the digits of "&H..." / "&O..." (at most 32 bits)
};

// A whole text that is a number: blanks around it, a sign, digits with "," between groups, a
// decimal point, an exponent ("E" or "D"), or "&H" / "&O" with hexadecimal or octal digits.
NumberText ParseNumberText(std::string_view text);

// The value of one digit in `radix` (8 or 16: 0-9, a-f, A-F); -1 when `c` is no such digit.
int DigitValue(char c, int radix);

// A "&H"/"&O" number as the language widens it: up to 16 bits it is an Integer (so "&HFFFF"
// is -1), up to 32 bits a Long.
double RadixAsNumber(uint64_t bits);

}  // namespace com::detail
