// The real clock, from the C library's local time.
#include "system/clock.h"

#include <ctime>

void ReadClock(ClockReading* reading) {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    reading->Year = local.tm_year + 1900;
    reading->Month = local.tm_mon + 1;
    reading->Day = local.tm_mday;
    reading->Hour = local.tm_hour;
    reading->Minute = local.tm_min;
    reading->Second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
}

uint64_t ElapsedMillis() {
    struct timespec ts;
    // The coarse clock is cheap enough to read once per record of a walk,
    // and fine enough for pacing at a thirtieth of a second.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}
