// The clock: local date and time for stamps, and a monotonic count of
// milliseconds for pacing screen updates. Tests link a fixed clock instead.
#ifndef SYSOP_SYSTEM_CLOCK_H
#define SYSOP_SYSTEM_CLOCK_H

#include <cstdint>

struct ClockReading {
    int Year;    // e.g. 2026
    int Month;   // 1 to 12
    int Day;     // 1 to 31
    int Hour;    // 0 to 23
    int Minute;  // 0 to 59
    int Second;  // 0 to 59
};

void ReadClock(ClockReading* reading);
uint64_t ElapsedMillis();

#endif
