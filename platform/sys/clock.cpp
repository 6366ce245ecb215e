// Local time.
#include <time.h>

#include "platform/sys/sys.h"

namespace sys {
namespace {

// Both callers take the date, the time and the fraction of a second from this one clock reading,
// so the parts agree with each other.
void LocalNow(tm* parts, long* nanoseconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    localtime_r(&now.tv_sec, parts);
    *nanoseconds = now.tv_nsec;
}

}  // namespace

LocalTime Now() {
    tm t{};
    long ns = 0;
    LocalNow(&t, &ns);
    // tm counts years from 1900 and months from 0. The division truncates to milliseconds, so
    // 999999999 ns becomes 999.
    return LocalTime{t.tm_year + 1900,
                     t.tm_mon + 1,
                     t.tm_mday,
                     t.tm_hour,
                     t.tm_min,
                     t.tm_sec,
                     static_cast<int>(ns / 1000000)};
}

double SecondsSinceMidnight() {
    tm t{};
    long ns = 0;
    LocalNow(&t, &ns);
    return t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec + ns / 1e9;
}

}  // namespace sys
