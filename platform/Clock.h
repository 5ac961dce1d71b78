// Wall clock with the 1601 epoch, local time and the monotonic clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace plat {

// Seconds between 1601-01-01 and 1970-01-01 (UTC).
constexpr int64_t kEpoch1601To1970Seconds = 11644473600LL;

// Microseconds since 1970-01-01 UTC.
int64_t RealtimeMicros();
// 100-ns intervals since 1601-01-01 UTC.
uint64_t FileTimeNow();
uint64_t FileTimeFromUnixMicros(int64_t micros);
// Milliseconds of a clock that never jumps; for rates and time-outs.
int64_t MonotonicMillis();

struct CalendarTime {
    int year, month, day;        // month 1..12
    int hour, minute, second;
    int dayOfWeek;               // 0 = Sunday
    long utcOffsetSeconds;       // local time minus UTC
};
CalendarTime LocalCalendar(time_t seconds);
CalendarTime UtcCalendar(time_t seconds);

}  // namespace plat
