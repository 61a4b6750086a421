// UTC moments from the C library.
#include "system/calendar.h"

#include <ctime>

namespace {

void Fill(const struct tm& t, ClockReading* reading) {
    // struct tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
    reading->Year = t.tm_year + 1900;
    reading->Month = t.tm_mon + 1;
    reading->Day = t.tm_mday;
    reading->Hour = t.tm_hour;
    reading->Minute = t.tm_min;
    // A leap second, 60, becomes 59 to stay within ClockReading's range.
    reading->Second = t.tm_sec > 59 ? 59 : t.tm_sec;
}

}  // namespace

int64_t UtcNow() { return int64_t(time(nullptr)); }

void UtcReadingOf(int64_t seconds, ClockReading* reading) {
    time_t t = time_t(seconds);
    struct tm utc;
    gmtime_r(&t, &utc);
    Fill(utc, reading);
}

void LocalReadingOf(int64_t seconds, ClockReading* reading) {
    time_t t = time_t(seconds);
    struct tm local;
    localtime_r(&t, &local);
    Fill(local, reading);
}

int64_t UtcSecondsOf(const ClockReading& reading) {
    struct tm t = {};
    t.tm_year = reading.Year - 1900;
    t.tm_mon = reading.Month - 1;
    t.tm_mday = reading.Day;
    t.tm_hour = reading.Hour;
    t.tm_min = reading.Minute;
    t.tm_sec = reading.Second;
    // timegm ignores the local zone, which mktime would apply; days past a month's end carry over,
    // so January 32 counts as February 1.
    return int64_t(timegm(&t));
}
