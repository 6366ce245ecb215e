// Reading numbers written as text.
#include "platform/com/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace com::detail {

// Letters get 10 to 15 whatever the radix, then `d < radix` filters: '9' in radix 8 gives -1; a
// non-digit keeps -1, which also passes through.
int DigitValue(char c, int radix) {
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    return d < radix ? d : -1;
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Empty digits or any invalid digit answer kNotANumber; the check after each digit keeps the
// 64-bit sum from wrapping, and nine hex digits such as "100000000" give kTooLarge.
NumberText ParseRadix(std::string_view digits, int radix) {
    NumberText n;
    if (digits.empty())
        return n;
    for (char c : digits) {
        int d = DigitValue(c, radix);
        if (d < 0)
            return n;
        n.bits = n.bits * radix + d;
        if (n.bits > 0xFFFFFFFFull) {
            n.kind = NumberText::kTooLarge;
            return n;
        }
    }
    n.kind = NumberText::kRadix;
    return n;
}

// Roughly the power of ten of a number written as "-ddd.dddEeee": positive for numbers of one
// or more, zero or less for fractions.
long DecimalMagnitude(std::string_view clean) {
    size_t e = clean.find('E');
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = clean.substr(e + 1);
        bool negative = !digits.empty() && digits.front() == '-';
        if (negative)
            digits.remove_prefix(1);
        for (char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 1000000L);
        if (negative)
            exponent = -exponent;
    }
    std::string_view mantissa = clean.substr(0, e);
    if (!mantissa.empty() && mantissa.front() == '-')
        mantissa.remove_prefix(1);
    size_t point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    // E.g. "123.4E5": whole part "123" gives 3 + 5 = 8; "0.001E2" gives 2 - 2 = 0, a fraction.
    if (!whole.empty())
        return static_cast<long>(whole.size()) + exponent;
    long zeros = 0;
    if (point != std::string_view::npos)
        for (char c : mantissa.substr(point + 1)) {
            if (c != '0')
                break;
            ++zeros;
        }
    return exponent - zeros;
}

}  // namespace

NumberText ParseNumberText(std::string_view text) {
    NumberText n;
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    // "&" followed by anything but H or O, and "&H" with no digits, are not numbers.
    if (text.size() >= 2 && text[0] == '&') {
        if (text[1] == 'H' || text[1] == 'h')
            return ParseRadix(text.substr(2), 16);
        if (text[1] == 'O' || text[1] == 'o')
            return ParseRadix(text.substr(2), 8);
        return n;
    }
    // Collect the number in the form from_chars reads: no '+', no group separators, 'E'.
    std::string clean;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            clean += '-';
        ++i;
    }
    int mantissaDigits = 0;
    // A comma counts only after a digit and is dropped, so "1,234.5" becomes "1234.5" and ",5"
    // fails; group widths are not checked, so "1,2,3" reads 123.
    while (i < text.size() && (IsDigit(text[i]) || (text[i] == ',' && mantissaDigits > 0))) {
        if (text[i] != ',') {
            clean += text[i];
            ++mantissaDigits;
        }
        ++i;
    }
    if (text.substr(0, i).ends_with(','))
        return n;  // "12," is no number
    if (i < text.size() && text[i] == '.') {
        clean += '.';
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            clean += text[i++];
            ++mantissaDigits;
        }
    }
    // At least one digit is needed before or after the point: "5." and ".5" pass, "." and "-"
    // fail.
    if (mantissaDigits == 0)
        return n;
    // "D" is read like "E" and written as 'E' for from_chars.
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        clean += 'E';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            if (text[i] == '-')
                clean += '-';
            ++i;
        }
        int exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            clean += text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return n;
    }
    // Anything left over, e.g. "12abc" or "1 2", makes the whole text no number.
    if (i != text.size())
        return n;
    double value = 0;
    auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large to hold is an overflow; too small to hold is zero.
        n.kind = DecimalMagnitude(clean) > 0 ? NumberText::kTooLarge : NumberText::kDecimal;
        return n;
    }
    if (ec != std::errc() || end != clean.data() + clean.size())
        return n;
    if (!std::isfinite(value)) {
        n.kind = NumberText::kTooLarge;
        return n;
    }
    n.kind = NumberText::kDecimal;
    // -0.0 also compares equal to 0, so "-0" answers +0.
    n.value = value == 0 ? 0.0 : value;  // no negative zero
    return n;
}

// Up to 0xFFFF the bits are read as int16 (0xFFFF is -1, 0x8000 is -32768); above, as int32, so
// 0x10000 is 65536 and 0xFFFFFFFF is -1.
double RadixAsNumber(uint64_t bits) {
    if (bits <= 0xFFFF)
        return static_cast<int16_t>(static_cast<uint16_t>(bits));
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

}  // namespace com::detail
