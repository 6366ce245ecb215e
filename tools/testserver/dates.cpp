/*
 * Reads and writes local time stamps of the fixed form yyyy-mm-ddThh:mm:ss. The current time is
 * formatted from the clock, and a stamp is checked by parsing it into parts. Each writer parses
 * the stamp again and prints the parts in its own layout.
 */
#include "tools/testserver/dates.h"

#include <cstdio>
#include <ctime>

namespace testserver {

namespace {

struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The trailing %c makes any extra character raise the count to 7 and fail. The length of 19
// rejects one-digit fields. The day is checked only against 31, whatever the month.
bool parse(const std::string& stamp, Parts& p) {
    char tail = 0;
    int n = std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &p.year, &p.month, &p.day,
                        &p.hour, &p.minute, &p.second, &tail);
    return n == 6 && stamp.size() == 19 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
           p.day <= 31 && p.hour >= 0 && p.hour <= 23 && p.minute >= 0 && p.minute <= 59 &&
           p.second >= 0 && p.second <= 59;
}

std::string format(const char* pattern, auto... values) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, values...);
    return buf;
}

}  // namespace

std::string nowStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return format("%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool isStamp(const std::string& stamp) {
    Parts p;
    return parse(stamp, p);
}

// The parse result is ignored here, so parts it did not read stay 0. Hour 0 prints as 12 AM, 12 as
// 12 PM and 13 as 1 PM.
std::string usDateTime(const std::string& stamp) {
    Parts p;
    parse(stamp, p);
    int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    return format("%02d/%02d/%04d %d:%02d:%02d %s", p.month, p.day, p.year, hour12, p.minute,
                  p.second, p.hour < 12 ? "AM" : "PM");
}

std::string usDate(const std::string& stamp) {
    Parts p;
    parse(stamp, p);
    return format("%02d/%02d/%04d", p.month, p.day, p.year);
}

std::string isoDateTime(const std::string& stamp) {
    Parts p;
    parse(stamp, p);
    return format("%04d-%02d-%02dT%02d:%02d:%02d.000", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
}

}  // namespace testserver
