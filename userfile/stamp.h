// Date stamps: the 20-byte text "05 Mar 84  09:07:03" with its zero, and
// the day arithmetic that ages a caller. Years are two digits: 80 to 99 are
// 1980 to 1999, 00 to 79 are 2000 to 2079.
#ifndef SYSOP_USERFILE_STAMP_H
#define SYSOP_USERFILE_STAMP_H

#include <cstdint>

const int DateStampSize = 20;

struct MonthEntry {
    char Name[5];  // three letters and a blank, as the writer puts them
    uint16_t Days;
};
extern const MonthEntry MonthTable[12];

extern char TodayStamp[DateStampSize];  // taken once at start-up

// Writes the present date and time over all 20 bytes of dest.
void WriteDateStamp(char* dest);

// Days since 31 December 1979 (1 January 1980 is day 1), or 0 for a stamp
// that holds no readable year.
uint16_t DayNumber(const char* stamp);

// Days from earlier to later, 0 when earlier is the later one or either
// stamp holds no date.
uint16_t DaysBetween(const char* earlier, const char* later);

struct StampDate {
    int Year;   // e.g. 1984
    int Month;  // 1 to 12
    int Day;    // 1 to 31
};

// True when stamp starts with a date as the writer puts it ("05 Mar 84",
// or the older writer's year form) that names a real day of its month;
// *date then holds it. An empty stamp (no date) is false too.
bool ReadStampDate(const char* stamp, StampDate* date);

#endif
