// Variant: the value type of the system's code, with the language's conversion rules.
//
// Conversions raise com::Error: a Null where a value is needed is error 94, a value out of
// range is error 6 (overflow), a text that is no number is error 13 (type mismatch), an object
// where a value is needed is error 13. Numbers round half to even when they become integers.
// Booleans become the texts "True" and "False" and the numbers -1 and 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace com {

class IUnknown;
using ObjectPtr = std::shared_ptr<IUnknown>;

enum class VarType : uint8_t { Empty, Null, Boolean, Integer, Long, Double, Date, String, Object };

// A date value: days since 30 December 1899 (day 0), the fraction being the time of day.
struct Date {
    double serial = 0.0;
    friend bool operator==(const Date&, const Date&) = default;
};

struct NullValue {
    friend bool operator==(const NullValue&, const NullValue&) = default;
};

class Variant {
  public:
    Variant() = default;  // Empty
    Variant(NullValue) : v_(NullValue{}) {}
    Variant(bool b) : v_(b) {}
    Variant(int16_t i) : v_(i) {}
    Variant(int32_t l) : v_(l) {}
    Variant(double d) : v_(d) {}
    Variant(Date d) : v_(d) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(std::string_view s) : v_(std::string(s)) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(ObjectPtr o) : v_(std::move(o)) {}

    static Variant Null() { return Variant(NullValue{}); }

    VarType Type() const { return static_cast<VarType>(v_.index()); }
    bool IsEmpty() const { return Type() == VarType::Empty; }
    bool IsNull() const { return Type() == VarType::Null; }
    bool IsObject() const { return Type() == VarType::Object; }
    bool IsString() const { return Type() == VarType::String; }

    // The stored alternative itself; raise type mismatch (13) when the variant holds another.
    bool AsBoolean() const;
    int16_t AsInteger() const;
    int32_t AsLong() const;
    double AsDouble() const;
    Date AsDate() const;
    const std::string& AsString() const;
    const ObjectPtr& AsObject() const;

    // Exact equality of type and value (not the language's "=" operator).
    friend bool operator==(const Variant&, const Variant&) = default;

  private:
    std::variant<std::monostate, NullValue, bool, int16_t, int32_t, double, Date, std::string,
                 ObjectPtr>
        v_;
};

// The language's conversion functions.
std::string CStr(const Variant& v);  // Empty -> "", True -> "True", 2.5 -> "2.5", dates as text
int32_t CLng(const Variant& v);      // Empty -> 0, True -> -1, "12" -> 12, 2.5 -> 2, 3.5 -> 4
int16_t CInt(const Variant& v);
bool CBool(const Variant& v);  // Empty -> False; numbers: non-zero; "True"/"False"/numeric texts
double CDbl(const Variant& v);
Date CDate(const Variant& v);  // numbers as serials; texts are not parsed here (13)

// Texts convert to numbers when the whole text, blanks around it aside, is one number: a sign,
// digits ("," between digit groups), a decimal point, an exponent ("1E5", "1D5"), or "&H" and
// "&O" numbers. "True" and "False" are numbers only for CBool. An empty text is no number.

// True when CDbl of the value would succeed (Empty counts as numeric, Null does not); a Date
// is not numeric, as in the language.
bool IsNumeric(const Variant& v);

// The leading number of a text, as the language's Val: blanks are skipped, reading stops at the
// first character that cannot continue a number; "&H" and "&O" prefixes are read; no number
// gives 0. Never raises: a number too large for a Double gives the largest Double.
double Val(std::string_view text);

// Rounds half to even, as the language's integer conversions do.
double RoundHalfEven(double d);

// Date serials: day 0 is 30 December 1899; the fraction is the time of day. For negative
// serials the fraction still counts forward from midnight, as the language's dates do.
struct DateParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    friend bool operator==(const DateParts&, const DateParts&) = default;
};
// Months, days and times out of their usual range carry over as DateSerial and TimeSerial
// carry them (month 13 is January of the next year). Raises 6 (overflow) outside years
// 100..9999.
Date DateFromParts(const DateParts& parts);
// PartsOfDate and Weekday raise 6 for a serial outside the years 100..9999.
DateParts PartsOfDate(Date date);
// The number of the day of the week, 1 = Sunday .. 7 = Saturday.
int Weekday(Date date);
// True for the serials of 1 January 100 to 31 December 9999 23:59:59.
bool IsValidDateSerial(double serial);

}  // namespace com
