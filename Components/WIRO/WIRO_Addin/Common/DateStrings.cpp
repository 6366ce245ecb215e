/*
 * Reads the calendar date out of a server date text by the name of its layout. ParseDateString
 * takes the first group in Groups that lists the name, cuts the text as the group's Part says,
 * splits it at the group's separator, and hands the fields to Build. Build picks year, month and
 * day by the group's Order, reads each through Field and widens two-digit years. A name in no
 * group splits at the caller's delimiter in LocaleOrder's order. Every failure on the way is
 * caught and becomes ZeroDate.
 */
#include "Common/DateStrings.h"

#include <array>
#include <string_view>
#include <vector>

#include "platform/com/error.h"
#include "platform/sys/sys.h"

namespace wiro {
namespace {

// Where the date sits in the text: its first 10 characters, everything before the first blank, or
// all of it.
enum class Part { First10, BeforeBlank, Whole };
enum class Order { YMD, MDY, DMY };

struct Group {
    Part part;
    char separator;
    Order order;
    std::vector<std::string_view> names;
};

// The layouts, in the order they are tried. Within a group the names differ only in how the
// server writes the fields; all are read alike.
const std::array<Group, 9>& Groups() {
    static const std::array<Group, 9> groups{{
        {Part::First10, '-', Order::YMD, {"UTC", "yyyy-MM-ddTHH:mm:ss.nnn"}},
        {Part::BeforeBlank,
         '/',
         Order::MDY,
         {"MM/dd/yyyy HH:mm:ss AMPM", "M/d/yyyy HH:mm:ss AMPM", "MM/dd/yy HH:mm:ss AMPM",
          "M/d/yy HH:mm:ss AMPM", "MM/dd/yyyy H:m:ss AMPM", "M/d/yyyy H:m:ss AMPM",
          "MM/dd/yy H:m:ss AMPM", "M/d/yy H:m:ss AMPM", "MM/dd/yyyy HH:mm:ss", "M/d/yyyy HH:mm:ss",
          "MM/dd/yy HH:mm:ss", "M/d/yy HH:mm:ss", "MM/dd/yyyy H:m:ss", "M/d/yyyy H:m:ss",
          "MM/dd/yy H:m:ss", "M/d/yy H:m:ss"}},
        {Part::BeforeBlank,
         '-',
         Order::MDY,
         {"MM-dd-yyyy HH:mm:ss AMPM", "M-d-yyyy HH:mm:ss AMPM", "MM-dd-yy HH:mm:ss AMPM",
          "M-d-yy HH:mm:ss AMPM", "MM-dd-yyyy H:m:ss AMPM", "M-d-yyyy H:m:ss AMPM",
          "MM-dd-yy H:m:ss AMPM", "M-d-yy H:m:ss AMPM", "MM-dd-yyyy HH:mm:ss", "M-d-yyyy HH:mm:ss",
          "MM-dd-yy HH:mm:ss", "M-d-yy HH:mm:ss", "MM-dd-yyyy H:m:ss", "M-d-yyyy H:m:ss",
          "MM-dd-yy H:m:ss", "M-d-yy H:m:ss"}},
        {Part::Whole, '/', Order::MDY, {"MM/dd/yyyy", "M/d/yyyy", "MM/dd/yy", "M/d/yy"}},
        {Part::Whole, '-', Order::MDY, {"MM-dd-yyyy", "M-d-yyyy", "MM-dd-yy", "M-d-yy"}},
        {Part::Whole, '/', Order::DMY, {"dd/MM/yyyy", "d/M/yyyy", "dd/MM/yy", "d/M/yy"}},
        {Part::Whole, '-', Order::DMY, {"dd-MM-yyyy", "d-M-yyyy", "dd-MM-yy", "d-M-yy"}},
        {Part::Whole, '/', Order::YMD, {"yyyy/MM/dd", "yy/MM/dd", "yyyy/M/d", "yy/M/d"}},
        {Part::Whole, '-', Order::YMD, {"yyyy-MM-dd", "yy-MM-dd", "yyyy-M-d", "yy-M-d"}},
    }};
    return groups;
}

// An empty separator gives the whole text as one field. Otherwise every separator cuts and empty
// fields are kept: "3//2024" at "/" gives "3", "" and "2024", and a trailing separator adds an
// empty last field.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> fields;
    if (separator.empty()) {
        fields.push_back(text);
        return fields;
    }
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        fields.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            break;
        start = at + separator.size();
    }
    return fields;
}

// A field as a 16-bit integer, blanks around it allowed; raises for a text that is no number.
int16_t Field(const std::vector<std::string>& fields, size_t index) {
    // Fewer than three fields (a date without two separators) raises here, and ParseDateString's
    // catch turns that into the zero date.
    if (index >= fields.size())
        com::Raise(com::kSubscriptOutOfRange);
    std::string f = fields[index];
    size_t a = f.find_first_not_of(' ');
    size_t b = f.find_last_not_of(' ');
    f = a == std::string::npos ? std::string() : f.substr(a, b - a + 1);
    return com::CInt(com::Variant(f));
}

// The order in which the user's locale writes a short date ("01/02/03").
Order LocaleOrder() {
    const uint32_t lcid = sys::UserDefaultLCID();
    switch (lcid & 0x3FF) {  // the primary language
        case 0x09:           // English: the United States and the Philippines write MDY
            return (lcid == 0x0409 || lcid == 0x3409) ? Order::MDY : Order::DMY;
        case 0x04:  // Chinese
        case 0x11:  // Japanese
        case 0x12:  // Korean
        case 0x0E:  // Hungarian
        case 0x1D:  // Swedish
        case 0x27:  // Lithuanian
            return Order::YMD;
        default:
            return Order::DMY;
    }
}

// Two-digit years read as the date construction reads them: 0-29 this century, 30-99 the last.
int Widen(int year) {
    // For example "24" gives 2024 and "75" gives 1975; a four-digit year or a negative one passes
    // unchanged.
    if (year >= 0 && year < 30)
        return 2000 + year;
    if (year >= 30 && year < 100)
        return 1900 + year;
    return year;
}

com::Variant Build(const std::vector<std::string>& fields, Order order) {
    // By default the fields run year, month, day. With MDY, "03/15/24" takes month 3 from field 0,
    // day 15 from field 1 and year 24 from field 2, widened to 2024.
    size_t y = 0, m = 1, d = 2;
    if (order == Order::MDY)
        m = 0, d = 1, y = 2;
    if (order == Order::DMY)
        d = 0, m = 1, y = 2;
    const int year = Field(fields, y), month = Field(fields, m), day = Field(fields, d);
    return com::Variant(com::DateFromParts({Widen(year), month, day, 0, 0, 0}));
}

com::Variant ZeroDate() {
    return com::Variant(com::Date{0.0});
}

}  // namespace

com::Variant ParseDateString(const std::string& DateText, const std::string& FormatName,
                             const std::string& Delimiter) {
    try {
        for (const Group& g : Groups()) {
            bool known = false;
            for (std::string_view name : g.names)
                known = known || name == FormatName;
            if (!known)
                continue;
            std::string part = DateText;
            if (g.part == Part::First10) {
                // substr keeps a text shorter than 10 characters whole. A longer text loses its
                // time part, so "2024-03-15T10:20:30.000" is read as "2024-03-15".
                part = DateText.substr(0, 10);
            } else if (g.part == Part::BeforeBlank) {
                size_t blank = DateText.find(' ');
                // A layout with a time needs the blank after the date; a text without one is not
                // read.
                if (blank == std::string::npos)
                    return ZeroDate();
                part = DateText.substr(0, blank);
            }
            return Build(Split(part, std::string(1, g.separator)), g.order);
        }
        // With an empty Delimiter the text stays one field, so Field raises for the second field
        // and the answer is the zero date.
        return Build(Split(DateText, Delimiter), LocaleOrder());
    } catch (...) {
        return ZeroDate();
    }
}

}  // namespace wiro
