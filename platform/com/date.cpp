// Date serials: days since 30 December 1899, the fraction being the time of day.
#include <cmath>
#include <cstdint>

#include "platform/com/error.h"
#include "platform/com/variant.h"

namespace com {
namespace {

// Days since 1 January 1970 of a day of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

const int64_t kDayZero = DaysFromCivil(1899, 12, 30);
// The days of 1 January 100 and of 31 December 9999; the serials of a day d are those whose
// whole part is d (for negative days the fraction counts forward from midnight too).
const double kFirstDay = static_cast<double>(DaysFromCivil(100, 1, 1) - kDayZero);
const double kLastDay = static_cast<double>(DaysFromCivil(9999, 12, 31) - kDayZero);

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

bool IsValidDateSerial(double serial) {
    return serial > kFirstDay - 1 && serial < kLastDay + 1;
}

namespace {

// The calendar day (days from day 0) and the second of that day a serial stands for. The
// fraction counts forward from midnight also for negative serials: -1.25 is 29 December 1899
// at 06:00. A time that rounds up to midnight belongs to the next day.
void Split(double serial, int64_t* day, int64_t* second) {
    if (!IsValidDateSerial(serial))
        Raise(kOverflow);
    const double whole = std::trunc(serial);
    *day = static_cast<int64_t>(whole);
    *second = static_cast<int64_t>(std::nearbyint(std::fabs(serial - whole) * 86400.0));
    if (*second >= 86400) {
        *second -= 86400;
        *day += 1;
    }
}

}  // namespace

Date DateFromParts(const DateParts& p) {
    // Months, days and times out of their usual range carry over, as DateSerial and
    // TimeSerial do (month 13 is January of the next year, day 0 the last of the month before).
    const int64_t months = static_cast<int64_t>(p.year) * 12 + (p.month - 1);
    const int64_t year = FloorDiv(months, 12);
    const int64_t month = months - year * 12 + 1;
    int64_t day = DaysFromCivil(year, month, 1) + (p.day - 1) - kDayZero;
    int64_t seconds = static_cast<int64_t>(p.hour) * 3600 + p.minute * 60 + p.second;
    day += FloorDiv(seconds, 86400);
    seconds -= FloorDiv(seconds, 86400) * 86400;
    const double time = seconds / 86400.0;
    const double serial = day >= 0 ? day + time : day - time;
    if (!IsValidDateSerial(serial))
        Raise(kOverflow);
    return Date{serial};
}

DateParts PartsOfDate(Date date) {
    int64_t day = 0, second = 0;
    Split(date.serial, &day, &second);
    DateParts p;
    CivilFromDays(day + kDayZero, &p.year, &p.month, &p.day);
    p.hour = static_cast<int>(second / 3600);
    p.minute = static_cast<int>(second / 60 % 60);
    p.second = static_cast<int>(second % 60);
    return p;
}

int Weekday(Date date) {
    int64_t day = 0, second = 0;
    Split(date.serial, &day, &second);
    // Day 0 was a Saturday.
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

}  // namespace com
