// The language's conversions: each table row is one value and what it converts to, or the
// run-time error number the conversion raises.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <variant>

#include "platform/com/error.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace {

using com::Date;
using com::Variant;

// Object needs at least one interface, and IUnknown by itself is enough.
class Thing : public com::Object<Thing, com::IUnknown> {};
// An IUnknown-only object: Object needs at least one interface; IUnknown itself serves.
Variant AnObject() {
    // An object variant; every scalar conversion in the tables raises Type mismatch (13) for it.
    return Variant(com::AsUnknown(std::make_shared<Thing>()));
}

// What a conversion gives: a value, or the number of the error it raises.
struct Fails {
    int number;
};
template <class T>
using Outcome = std::variant<T, Fails>;

// Only com::Error is caught; any other exception escapes and fails the test as an unexpected
// throw.
template <class T>
Outcome<T> Run(const std::function<T()>& f) {
    try {
        return f();
    } catch (const com::Error& e) {
        return Fails{e.Number()};
    }
}

template <class T>
std::string Show(const Outcome<T>& o) {
    // Both outcomes are turned into text so that a failing row prints, for example, "error 13"
    // against a value. std::to_string prints a double with six decimals, so values that differ
    // only beyond 1e-6 compare equal; a bool prints as 1 or 0.
    if (o.index() == 1)
        return "error " + std::to_string(std::get<1>(o).number);
    if constexpr (std::is_same_v<T, std::string>)
        return "\"" + std::get<0>(o) + "\"";
    else
        return std::to_string(std::get<0>(o));
}

template <class T>
struct Row {
    Variant in;
    Outcome<T> expected;
};

// Converts every row and reports the conversion's name and the row index when a result differs.
template <class T>
void Check(const std::vector<Row<T>>& rows, T (*convert)(const Variant&), const char* name) {
    for (size_t i = 0; i < rows.size(); ++i) {
        Outcome<T> got = Run<T>([&] { return convert(rows[i].in); });
        EXPECT_EQ(Show(got), Show(rows[i].expected)) << name << " row " << i;
    }
}

// These match the texts DescriptionOf gives: 6 "Overflow", 13 "Type mismatch", 94 "Invalid use of
// Null".
constexpr Fails kOverflow{6}, kMismatch{13}, kNull{94};

// Doubles keep at most 15 significant digits, so 0.1 + 0.2 prints as 0.3 and -0.0 as 0. From 1e15
// upward and below 0.0001 the exponent form with a signed two-digit exponent is used. A Date with
// whole part 0 shows only the time, a whole serial shows only the date, and any other serial shows
// both.
TEST(Variant, CStr) {
    std::vector<Row<std::string>> rows{
        {Variant(), std::string("")},
        {Variant::Null(), kNull},
        {true, std::string("True")},
        {false, std::string("False")},
        {int16_t{-5}, std::string("-5")},
        {int32_t{2147483647}, std::string("2147483647")},
        {2.5, std::string("2.5")},
        {-0.0, std::string("0")},
        {0.1 + 0.2, std::string("0.3")},
        {1.0 / 3.0, std::string("0.333333333333333")},
        {123456789012345.0, std::string("123456789012345")},
        {1e15, std::string("1E+15")},
        {1e20, std::string("1E+20")},
        {-1.5e-7, std::string("-1.5E-07")},
        {0.0001, std::string("0.0001")},
        {0.00001, std::string("1E-05")},
        {Date{0}, std::string("12:00:00 AM")},
        {Date{0.5}, std::string("12:00:00 PM")},
        {Date{36526}, std::string("1/1/2000")},
        {Date{36526.75}, std::string("1/1/2000 6:00:00 PM")},
        {Date{45000.0 + 13.0 / 24 + 5.0 / 1440 + 9.0 / 86400}, std::string("3/15/2023 1:05:09 PM")},
        {Date{-1.25}, std::string("12/29/1899 6:00:00 AM")},
        {Date{2958465}, std::string("12/31/9999")},
        {std::string("as is "), std::string("as is ")},
        {AnObject(), kMismatch},
    };
    Check(rows, com::CStr, "CStr");
}

// Halves round to even: 2.5 gives 2, 3.5 gives 4, but 2.5000001 gives 3. 2147483647.5 rounds to
// 2147483648 and overflows, while -2147483648.5 rounds to the even -2147483648 and fits. Text is
// trimmed and may carry a sign, thousands commas, an exponent, or &H/&O prefixes; &HFFFFFFFF
// becomes -1 as a 32-bit pattern, and a trailing comma or a bare exponent is refused.
TEST(Variant, CLngAndCInt) {
    std::vector<Row<int32_t>> lng{
        {Variant(), 0},
        {Variant::Null(), kNull},
        {true, -1},
        {false, 0},
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {2.5000001, 3},
        {2147483647.4, 2147483647},
        {2147483647.5, kOverflow},
        {-2147483648.5, int32_t{INT32_MIN}},
        {-2147483649.0, kOverflow},
        {std::nan(""), kOverflow},
        {Date{36526.75}, 36527},
        {"12", 12},
        {"  -5  ", -5},
        {"+7", 7},
        {"12.5", 12},
        {"13.5", 14},
        {"1,000", 1000},
        {"1.5E3", 1500},
        {"&H10", 16},
        {"&hFF", 255},
        {"&HFFFFFFFF", -1},
        {"&O17", 15},
        {"1E10", kOverflow},
        {"", kMismatch},
        {"   ", kMismatch},
        {"True", -1},
        {" false ", 0},
        {"abc", kMismatch},
        {"12abc", kMismatch},
        {".", kMismatch},
        {"1e", kMismatch},
        {"12,", kMismatch},
        {AnObject(), kMismatch},
    };
    Check(lng, com::CLng, "CLng");

    // Same rules within 16 bits: -32768.5 rounds to the even -32768 and fits, while -32768.6
    // rounds to -32769 and overflows. &HFFFF is the pattern for -1, and &H10000 needs 17 bits.
    std::vector<Row<int16_t>> integer{
        {int32_t{32767}, int16_t{32767}},
        {int32_t{32768}, kOverflow},
        {-32768.5, int16_t{-32768}},
        {-32768.6, kOverflow},
        {0.5, int16_t{0}},
        {1.5, int16_t{2}},
        {"&HFFFF", int16_t{-1}},
        {"&H10000", kOverflow},
        {"40000", kOverflow},
        {true, int16_t{-1}},
        {Variant::Null(), kNull},
    };
    Check(integer, com::CInt, "CInt");
}

// Any nonzero number is true. Text is trimmed, and "True" and "false" match in any case; numeric
// text converts by its value, so "0.0" is false. Other words are refused.
TEST(Variant, CBool) {
    std::vector<Row<bool>> rows{
        {Variant(), false},
        {Variant::Null(), kNull},
        {int16_t{0}, false},
        {int32_t{-3}, true},
        {0.0, false},
        {0.25, true},
        {"True", true},
        {"false", false},
        {" TRUE ", true},
        {"0", false},
        {"-1", true},
        {"0.0", false},
        {"", kMismatch},
        {"yes", kMismatch},
        {AnObject(), kMismatch},
    };
    Check(rows, com::CBool, "CBool");
}

// "D" works as an exponent letter like "E". 1e-400 underflows to 0, while 1e400 raises Overflow.
TEST(Variant, CDbl) {
    std::vector<Row<double>> rows{
        {Variant(), 0.0},        {Variant::Null(), kNull}, {true, -1.0},       {int16_t{7}, 7.0},
        {Date{1.5}, 1.5},        {" 2.25 ", 2.25},         {"-1.5D2", -150.0}, {".5", 0.5},
        {"1e-400", 0.0},         {"1e400", kOverflow},     {"True", -1.0},     {"", kMismatch},
        {AnObject(), kMismatch},
    };
    Check(rows, com::CDbl, "CDbl");
}

// Numbers become serials unchanged, but text, even a number written as text, is refused. 3e6 and
// -700000 lie outside the serials 2958465 and -657434 that the date tests below map to 12/31/9999
// and 1/1/100.
TEST(Variant, CDateTakesNumbersAsSerials) {
    EXPECT_EQ(com::CDate(36526.5), (Date{36526.5}));
    EXPECT_EQ(com::CDate(int32_t{-1}), (Date{-1}));
    EXPECT_EQ(com::CDate(Variant()), (Date{0}));
    EXPECT_EQ(com::CDate(Date{3}), (Date{3}));
    struct Bad {
        Variant in;
        Fails fails;
    };
    for (const Bad& b : std::vector<Bad>{{Variant::Null(), kNull},
                                         {3e6, kOverflow},
                                         {-700000.0, kOverflow},
                                         {"36526", kMismatch},
                                         {AnObject(), kMismatch}}) {
        try {
            com::CDate(b.in);
            ADD_FAILURE() << "no error for " << b.fails.number;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), b.fails.number);
        }
    }
}

// Empty counts as numeric and Null does not. A Date is not numeric, and neither is "True",
// although CLng accepts it; "1e400" is refused because it overflows a double.
TEST(Variant, IsNumeric) {
    struct Case {
        Variant in;
        bool numeric;
    };
    std::vector<Case> cases{
        {Variant(), true}, {Variant::Null(), false}, {true, true},        {int16_t{1}, true},
        {2.5, true},       {Date{1}, false},         {"12", true},        {" -1.5e3 ", true},
        {"&HFF", true},    {"1,000", true},          {"True", false},     {"", false},
        {"12abc", false},  {"1e400", false},         {AnObject(), false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(com::IsNumeric(cases[i].in), cases[i].numeric) << "row " << i;
}

// Val reads a leading number and stops at the first other character, skipping spaces, tabs and
// newlines within it ("1 2 3" gives 123). A comma stops it ("1,000" gives 1) and an incomplete
// exponent is dropped ("2e" gives 2). &HFFFF reads as the 16-bit -1, while &H10000 gives 65536.
TEST(Variant, Val) {
    struct Case {
        const char* text;
        double value;
    };
    std::vector<Case> cases{
        {"", 0},           {"abc", 0},   {"12", 12},       {"  12abc", 12}, {"1 2 3", 123},
        {"-3.5xyz", -3.5}, {"1,000", 1}, {"2.5E2", 250},   {"2e", 2},       {"1e+", 1},
        {".5", 0.5},       {"-", 0},     {"&H1F", 31},     {"&HFFFF", -1},  {"&H10000", 65536},
        {"&O777", 511},    {"&Hxyz", 0}, {"1\t2\n3", 123}, {"1d2", 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(com::Val(c.text), c.value) << "Val(\"" << c.text << "\")";
    // An overflowing number gives the largest double rather than raising an error.
    EXPECT_EQ(com::Val("1e400"), std::numeric_limits<double>::max());
}

// Halves round to even and other values to nearest: 2.5 gives 2 and 2.5001 gives 3; -0.5 rounds to
// zero, and 1e300 has no fraction to round.
TEST(Variant, RoundHalfEven) {
    const double in[] = {0.5, 1.5, 2.5, -0.5, -1.5, 2.4999, 2.5001, 1e300};
    const double out[] = {0, 2, 2, -0.0, -2, 2, 3, 1e300};
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(com::RoundHalfEven(in[i]), out[i]) << in[i];
}

// Accessors do not convert: AsLong of a string raises 13 with the text "Type mismatch".
TEST(Variant, AccessorsRaiseTypeMismatchForAnotherType) {
    Variant text("12");
    EXPECT_EQ(text.AsString(), "12");
    EXPECT_EQ(text.Type(), com::VarType::String);
    try {
        text.AsLong();
        ADD_FAILURE() << "AsLong of a text";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), kMismatch.number);
        EXPECT_EQ(e.Description(), "Type mismatch");
    }
    EXPECT_NE(Variant(int16_t{1}), Variant(int32_t{1}));  // exact equality includes the type
    EXPECT_EQ(Variant(), Variant());
}

// Serial 0 is 12/30/1899. A negative serial's whole part counts days back while its fraction still
// counts time forward, so -1.25 is 6 AM on 12/29. Serial 60 is 2/28/1900 and 61 is 3/1/1900, so
// there is no 2/29/1900 between them. Weekday gives 7 for serial 0 and 1 for serial 1.
TEST(DateSerial, PartsAndSerialsAgree) {
    struct Case {
        double serial;
        com::DateParts parts;
        int weekday;
    };
    std::vector<Case> cases{
        {0, {1899, 12, 30, 0, 0, 0}, 7},
        {1, {1899, 12, 31, 0, 0, 0}, 1},
        {-1, {1899, 12, 29, 0, 0, 0}, 6},
        {-1.25, {1899, 12, 29, 6, 0, 0}, 6},
        {60, {1900, 2, 28, 0, 0, 0}, 4},
        {61, {1900, 3, 1, 0, 0, 0}, 5},
        {36526 + 0.5 + 1.0 / 86400, {2000, 1, 1, 12, 0, 1}, 7},
        {36585, {2000, 2, 29, 0, 0, 0}, 3},
        {-657434, {100, 1, 1, 0, 0, 0}, 6},
        {2958465 + 86399.0 / 86400, {9999, 12, 31, 23, 59, 59}, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(com::PartsOfDate(Date{c.serial}), c.parts) << c.serial;
        EXPECT_NEAR(com::DateFromParts(c.parts).serial, c.serial, 1e-9) << c.serial;
        EXPECT_EQ(com::Weekday(Date{c.serial}), c.weekday) << c.serial;
    }
    // Between -1 and 0 the serial and its opposite are the same moment of day 0.
    EXPECT_EQ(com::PartsOfDate(Date{-0.5}), (com::DateParts{1899, 12, 30, 12, 0, 0}));
}

// Out-of-range parts carry over: month 13 moves to January of the next year, day 0 to the last day
// of the previous month, and hour 24 to the next day. Years 99 and 10000 raise Overflow.
TEST(DateSerial, CarriesOverAndRefusesYearsOutOfRange) {
    EXPECT_EQ(com::DateFromParts({2020, 13, 1}), com::DateFromParts({2021, 1, 1}));
    EXPECT_EQ(com::DateFromParts({2021, 3, 0}), com::DateFromParts({2021, 2, 28}));
    EXPECT_EQ(com::DateFromParts({2021, 1, 1, 24, 0, 0}), com::DateFromParts({2021, 1, 2}));
    // A time that rounds up to midnight belongs to the next day.
    EXPECT_EQ(com::PartsOfDate(Date{1.9999999}), (com::DateParts{1900, 1, 1, 0, 0, 0}));
    for (com::DateParts bad : {com::DateParts{99, 12, 31}, com::DateParts{10000, 1, 1}}) {
        try {
            com::DateFromParts(bad);
            ADD_FAILURE() << "year " << bad.year;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), kOverflow.number);
        }
    }
}

// Known numbers get the runtime text, and any other number, such as 225 or a large negative one,
// gets the application-defined text. Raise records the source it is given and the description,
// which also serves as what().
TEST(Error, RaiseUsesTheRuntimeTextsUnlessGivenOne) {
    struct Case {
        int number;
        const char* text;
    };
    std::vector<Case> cases{
        {5, "Invalid procedure call or argument"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {9, "Subscript out of range"},
        {11, "Division by zero"},
        {13, "Type mismatch"},
        {53, "File not found"},
        {61, "Disk full"},
        {70, "Permission denied"},
        {76, "Path not found"},
        {91, "Object variable or With block variable not set"},
        {94, "Invalid use of Null"},
        {424, "Object required"},
        {429, "ActiveX component can't create object"},
        {438, "Object doesn't support this property or method"},
        {225, "Application-defined or object-defined error"},
        {-2147210504, "Application-defined or object-defined error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(com::DescriptionOf(c.number), c.text);
        try {
            com::Raise(c.number, "Src");
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Source(), "Src");
            EXPECT_EQ(e.Description(), c.text);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    try {
        // A third argument replaces the runtime text as the description.
        com::Raise(225, "ExecuteASPWebService", "Mine");
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Description(), "Mine");
    }
    bool ran = false;
    // IgnoreErrors runs the body and swallows the error it raises, so the test continues and ran
    // shows the body was entered.
    com::IgnoreErrors([&] {
        ran = true;
        com::Raise(5);
    });
    EXPECT_TRUE(ran);
}

}  // namespace
