// Moments as seconds since 1970 in UTC, the form the journal keeps, and
// their dates and times in UTC or in the local time zone.
#ifndef SYSOP_SYSTEM_CALENDAR_H
#define SYSOP_SYSTEM_CALENDAR_H

#include <cstdint>

#include "system/clock.h"

// Now, in seconds since 1970-01-01 00:00:00 UTC.
int64_t UtcNow();

// The date and time of seconds in UTC, and in the local time zone.
void UtcReadingOf(int64_t seconds, ClockReading* reading);
void LocalReadingOf(int64_t seconds, ClockReading* reading);

// The seconds of a date and time read as UTC.
int64_t UtcSecondsOf(const ClockReading& reading);

#endif
