/*
 * Tests wiro::ParseDateString, which reads a date text by a named layout and a delimiter and
 * always answers a Date variant. Text that does not fit the layout, or whose fields exceed a
 * 16-bit integer or the date type, gives the zero date. A second test shows that a layout name
 * outside the known set follows the current locale's order of day, month and year at the given
 * delimiter.
 */
#include "Common/DateStrings.h"

#include <gtest/gtest.h>

namespace {

struct Ymd {
    int y, m, d;
};

// The expected value is midnight, so these cases require the parse to drop any time of day in the
// text.
com::Variant DateOf(Ymd v) {
    return com::Variant(com::DateFromParts({v.y, v.m, v.d, 0, 0, 0}));
}

TEST(ParseDateString, ReadsEachLayoutAndGivesTheZeroDateOtherwise) {
    // This is the day a Date of value 0.0 stands for, the same value the locale test compares with
    // directly.
    const Ymd zero{1899, 12, 30};
    struct Case {
        const char* text;
        const char* format;
        Ymd expected;
    };
    const Case cases[] = {
        {"2014-06-03T09:05:07.123", "UTC", {2014, 6, 3}},
        {"2014-06-03", "UTC", {2014, 6, 3}},
        {"2014-06-03T23:59:59.999", "yyyy-MM-ddTHH:mm:ss.nnn", {2014, 6, 3}},
        {"06/03/2014 9:05:07 AM", "MM/dd/yyyy H:m:ss AMPM", {2014, 6, 3}},
        {"6/3/2014 11:05:07 PM", "M/d/yyyy HH:mm:ss AMPM", {2014, 6, 3}},
        {"06/03/2014", "MM/dd/yyyy H:m:ss AMPM", zero},  // no blank
        {"06-03-2014 09:05:07", "MM-dd-yyyy HH:mm:ss", {2014, 6, 3}},
        {"06/03/2014", "MM/dd/yyyy", {2014, 6, 3}},
        {"06/03/2014 10:00", "MM/dd/yyyy", zero},  // the third field is no number
        {" 6 / 3 / 2014 ", "M/d/yyyy", {2014, 6, 3}},
        {"6-3-2014", "M-d-yyyy", {2014, 6, 3}},
        {"03/06/2014", "dd/MM/yyyy", {2014, 6, 3}},
        {"03.06.2014", "dd/MM/yyyy", zero},  // a single field
        {"3-6-2014", "d-M-yyyy", {2014, 6, 3}},
        {"2014/06/03", "yyyy/MM/dd", {2014, 6, 3}},
        {"2014-6-3", "yyyy-M-d", {2014, 6, 3}},
        {"14-06-03", "yy-MM-dd", {2014, 6, 3}},
        {"99-06-03", "yy-MM-dd", {1999, 6, 3}},
        {"13/01/2014", "MM/dd/yyyy", {2015, 1, 1}},  // month 13 carries into the next year
        {"01/32/2014", "MM/dd/yyyy", {2014, 2, 1}},
        {"2014-06-03", "utc", zero},  // names are matched with their letter case
        {"", "UTC", zero},
        {"2014-06", "UTC", zero},
        {"40000/01/01", "yyyy/MM/dd", zero},  // beyond a 16-bit integer
        {"9999/12/32", "yyyy/MM/dd", zero},   // beyond the date type
        {"abc", "MM/dd/yyyy", zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.format);
        com::Variant v = wiro::ParseDateString(c.text, c.format, "/");
        // The type is checked apart from the value: a text that fails to parse must still come
        // back as a Date, not as an empty variant.
        EXPECT_EQ(v.Type(), com::VarType::Date);
        EXPECT_EQ(v, DateOf(c.expected));
    }
}

TEST(ParseDateString, UnknownNamesFollowTheLocalesOrderAtTheDelimiter) {
    // The locale is read on each call, so each setenv changes the order the next call expects:
    // month first for en_US, day first for de_DE, year first for ja_JP.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(wiro::ParseDateString("06.03.2014", "custom", "."), DateOf({2014, 6, 3}));
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(wiro::ParseDateString("03.06.2014", "custom", "."), DateOf({2014, 6, 3}));
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(wiro::ParseDateString("2014|06|03", "custom", "|"), DateOf({2014, 6, 3}));
    // A delimiter that does not occur in the text leaves a single field, which gives the zero
    // date.
    EXPECT_EQ(wiro::ParseDateString("2014-06-03", "custom", "/"), com::Variant(com::Date{0.0}));
    unsetenv("LC_ALL");
}

}  // namespace
