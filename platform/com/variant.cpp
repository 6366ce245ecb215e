// Variant values and the language's conversions.
#include "platform/com/variant.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/com/error.h"
#include "platform/com/number_text.h"

namespace com {
namespace {

using detail::NumberText;

[[noreturn]] void Mismatch() {
    Raise(kTypeMismatch);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strips spaces, tabs, CRs and LFs from both ends, so " True\r\n" becomes "True". An all-blank
// text becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds only ASCII A-Z to lower case. Any other byte must match exactly, and texts of different
// lengths never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The number a text stands for; "&H" numbers read as an integer of `radixBits` bits.
double NumberOfText(const std::string& text, int radixBits) {
    const NumberText n = detail::ParseNumberText(text);
    switch (n.kind) {
        case NumberText::kDecimal:
            return n.value;
        case NumberText::kTooLarge:
            Raise(kOverflow);
        // For 16 bits, a value above 0xFFFF overflows and anything else is reread as signed:
        // "&HFFFF" gives -1 and "&H7FFF" gives 32767. For 32 bits the low 32 bits are reread the
        // same way, so "&HFFFFFFFF" gives -1.
        case NumberText::kRadix:
            if (radixBits == 16) {
                if (n.bits > 0xFFFF)
                    Raise(kOverflow);
                return static_cast<int16_t>(static_cast<uint16_t>(n.bits));
            }
            return static_cast<int32_t>(static_cast<uint32_t>(n.bits));
        case NumberText::kNotANumber:
            break;
    }
    // The Boolean texts convert to numbers too, as the language's coercion allows.
    const std::string_view trimmed = Trim(text);
    if (EqualsNoCase(trimmed, "True"))
        return -1;
    if (EqualsNoCase(trimmed, "False"))
        return 0;
    Mismatch();
}

// The value of `v` as a number for a conversion to an integer of `radixBits` bits.
double NumberOf(const Variant& v, int radixBits) {
    // Empty counts as 0 and True as -1. A Date gives its serial. A String is parsed with the
    // caller's radix width. An Object leaves the switch and raises type mismatch.
    switch (v.Type()) {
        case VarType::Empty:
            return 0;
        case VarType::Null:
            Raise(kInvalidUseOfNull);
        case VarType::Boolean:
            return v.AsBoolean() ? -1 : 0;
        case VarType::Integer:
            return v.AsInteger();
        case VarType::Long:
            return v.AsLong();
        case VarType::Double:
            return v.AsDouble();
        case VarType::Date:
            return v.AsDate().serial;
        case VarType::String:
            return NumberOfText(v.AsString(), radixBits);
        case VarType::Object:
            break;
    }
    Mismatch();
}

template <class Int>
Int ToInteger(const Variant& v) {
    // Rounding comes before the range check, so CInt of 32767.5 rounds to 32768 and overflows,
    // while 2.5 becomes 2. The negated test also raises overflow for a NaN, which fails both
    // comparisons.
    const double d = RoundHalfEven(NumberOf(v, sizeof(Int) * 8));
    if (!(d >= std::numeric_limits<Int>::min() && d <= std::numeric_limits<Int>::max()))
        Raise(kOverflow);
    return static_cast<Int>(d);
}

// A Double as the language writes it: at most 15 significant digits, trailing zeros dropped,
// the exponent form ("1E+20", "1.5E-07") below 0.0001 and from 1E+15 on.
std::string DoubleText(double d) {
    // Negative zero also compares equal to 0, so it shows as "0" rather than the "-0" that printf
    // would write.
    if (d == 0)
        return "0";
    char buffer[40];
    // With %G, printf uses the exponent form when the exponent is below -4 or at least the
    // precision of 15. The capital G writes "E", and trailing zeros are dropped.
    std::snprintf(buffer, sizeof buffer, "%.15G", d);
    return buffer;
}

// Pads to two digits, so 5 gives "05" and 42 gives "42".
std::string TwoDigits(int n) {
    std::string text = n < 10 ? "0" : "";
    text += std::to_string(n);
    return text;
}

// A date as the US locale shows it: "M/D/YYYY", "h:mm:ss AM" or both; day 0 shows only the
// time and midnight only the date.
std::string DateText(Date date) {
    const DateParts p = PartsOfDate(date);
    // 30 December 1899 is serial day 0. A date with only a time part falls on it.
    const bool dayZero = p.year == 1899 && p.month == 12 && p.day == 30;
    const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
    std::string dayText =
        std::to_string(p.month) + "/" + std::to_string(p.day) + "/" + std::to_string(p.year);
    // Hours 0 and 12 show as 12, so 0:05 is "12:05:00 AM" and 13:00 is "1:00:00 PM".
    const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    std::string timeText = std::to_string(hour12) + ":" + TwoDigits(p.minute) + ":" +
                           TwoDigits(p.second) + (p.hour < 12 ? " AM" : " PM");
    if (dayZero)
        return timeText;
    if (midnight)
        return dayText;
    return dayText + " " + timeText;
}

}  // namespace

// Each accessor only reads the alternative it names and never converts. std::get_if gives null for
// any other alternative, which ends in type mismatch.
bool Variant::AsBoolean() const {
    if (auto* p = std::get_if<bool>(&v_))
        return *p;
    Mismatch();
}
int16_t Variant::AsInteger() const {
    if (auto* p = std::get_if<int16_t>(&v_))
        return *p;
    Mismatch();
}
int32_t Variant::AsLong() const {
    if (auto* p = std::get_if<int32_t>(&v_))
        return *p;
    Mismatch();
}
double Variant::AsDouble() const {
    if (auto* p = std::get_if<double>(&v_))
        return *p;
    Mismatch();
}
Date Variant::AsDate() const {
    if (auto* p = std::get_if<Date>(&v_))
        return *p;
    Mismatch();
}
const std::string& Variant::AsString() const {
    if (auto* p = std::get_if<std::string>(&v_))
        return *p;
    Mismatch();
}
const ObjectPtr& Variant::AsObject() const {
    if (auto* p = std::get_if<ObjectPtr>(&v_))
        return *p;
    Mismatch();
}

// Empty gives an empty text and an Object raises type mismatch. Integers use std::to_string, so -5
// gives "-5".
std::string CStr(const Variant& v) {
    switch (v.Type()) {
        case VarType::Empty:
            return {};
        case VarType::Null:
            Raise(kInvalidUseOfNull);
        case VarType::Boolean:
            return v.AsBoolean() ? "True" : "False";
        case VarType::Integer:
            return std::to_string(v.AsInteger());
        case VarType::Long:
            return std::to_string(v.AsLong());
        case VarType::Double:
            return DoubleText(v.AsDouble());
        case VarType::Date:
            return DateText(v.AsDate());
        case VarType::String:
            return v.AsString();
        case VarType::Object:
            break;
    }
    Mismatch();
}

int32_t CLng(const Variant& v) {
    return ToInteger<int32_t>(v);
}

int16_t CInt(const Variant& v) {
    return ToInteger<int16_t>(v);
}

// Only a String gets the Boolean-text check. Any other text goes on to the numeric reading, so
// "0.0" gives false and "abc" raises type mismatch.
bool CBool(const Variant& v) {
    if (v.IsString()) {
        const std::string_view text = Trim(v.AsString());
        if (EqualsNoCase(text, "True"))
            return true;
        if (EqualsNoCase(text, "False"))
            return false;
    }
    // The 32-bit radix reading makes "&HFFFF" 65535, which is true.
    return NumberOf(v, 32) != 0;
}

double CDbl(const Variant& v) {
    // "&HFFFF" gives 65535 here, unlike CInt, which reads it as -1.
    return NumberOf(v, 32);
}

Date CDate(const Variant& v) {
    // Strings and objects are refused before any numeric reading. Empty becomes serial 0, and True
    // becomes serial -1, 29 December 1899.
    switch (v.Type()) {
        case VarType::Date:
            return v.AsDate();
        case VarType::String:
        case VarType::Object:
            Mismatch();
        default:
            break;
    }
    const double serial = NumberOf(v, 32);
    if (!IsValidDateSerial(serial))
        Raise(kOverflow);
    return Date{serial};
}

// A string counts only when ParseNumberText gives a decimal or radix number. A text too large for
// a Double is not numeric.
bool IsNumeric(const Variant& v) {
    switch (v.Type()) {
        case VarType::Empty:
        case VarType::Boolean:
        case VarType::Integer:
        case VarType::Long:
        case VarType::Double:
            return true;
        case VarType::String: {
            const auto kind = detail::ParseNumberText(v.AsString()).kind;
            return kind == NumberText::kDecimal || kind == NumberText::kRadix;
        }
        case VarType::Null:
        case VarType::Date:
        case VarType::Object:
            return false;
    }
    // Reached only for a type value outside the enumeration.
    return false;
}

double Val(std::string_view text) {
    // Blanks, tabs and line feeds are passed over wherever they stand ("1 2" is 12).
    std::string s;
    // Carriage returns are kept, so they end the number like any other character that cannot
    // continue it.
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n')
            s += c;
    size_t i = 0;
    // Digits are read up to the first byte DigitValue rejects, so "&H1FZ" reads "1F". A value that
    // passes 32 bits is returned unsigned at once, so "&H100000000" gives 4294967296.
    if (s.size() >= 2 && s[0] == '&' &&
        (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int radix = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        uint64_t bits = 0;
        for (i = 2; i < s.size(); ++i) {
            int d = detail::DigitValue(s[i], radix);
            if (d < 0)
                break;
            bits = bits * radix + d;
            if (bits > 0xFFFFFFFFull)
                return static_cast<double>(bits);
        }
        return detail::RadixAsNumber(bits);
    }
    // The longest start of the text that reads as a decimal number.
    auto digits = [&] {
        // Advances the shared index past ASCII digits and returns how many it passed.
        size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // No digit in the mantissa gives 0, so "-", "." and "abc" all read as 0.
    if (mantissa == 0)
        return 0;
    // The exponent counts only when digits follow it: "1E" reads as 1, and "2.5E3x" reads as 2500.
    size_t end = i;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (digits() > 0)
            end = i;
    }
    // Only the prefix that was accepted is parsed. Its sign is the first character of the
    // blank-free text, so "-1E999" gives the most negative Double.
    const NumberText n = detail::ParseNumberText(std::string_view(s).substr(0, end));
    if (n.kind == NumberText::kTooLarge)
        return s[0] == '-' ? -std::numeric_limits<double>::max()
                           : std::numeric_limits<double>::max();
    return n.kind == NumberText::kDecimal ? n.value : 0;
}

double RoundHalfEven(double d) {
    // The default rounding mode of the floating-point unit is to nearest, ties to even.
    return std::nearbyint(d);
}

}  // namespace com
