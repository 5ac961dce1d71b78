/*
 * Turns the system's clocks into integer counts and time_t values into calendar fields, keeping no
 * state between calls.
 */
#include "platform/Clock.h"

#include <time.h>

namespace plat {
namespace {

CalendarTime FromTm(const tm& t) {
    CalendarTime c{};
    // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
    c.year = t.tm_year + 1900;
    c.month = t.tm_mon + 1;
    c.day = t.tm_mday;
    c.hour = t.tm_hour;
    c.minute = t.tm_min;
    c.second = t.tm_sec;
    c.dayOfWeek = t.tm_wday;
    c.utcOffsetSeconds = t.tm_gmtoff;
    return c;
}

}  // namespace

int64_t RealtimeMicros() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

uint64_t FileTimeFromUnixMicros(int64_t micros) {
    // The epoch shift is added while still in microseconds, then scaled to 100-ns units: micros =
    // 0 gives 116444736000000000.
    return static_cast<uint64_t>((micros + kEpoch1601To1970Seconds * 1000000) * 10);
}

uint64_t FileTimeNow() { return FileTimeFromUnixMicros(RealtimeMicros()); }

int64_t MonotonicMillis() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

CalendarTime LocalCalendar(time_t seconds) {
    tm t{};
    localtime_r(&seconds, &t);
    return FromTm(t);
}

CalendarTime UtcCalendar(time_t seconds) {
    tm t{};
    gmtime_r(&seconds, &t);
    return FromTm(t);
}

}  // namespace plat
