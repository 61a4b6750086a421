// Date stamps and day counts. The writer keeps the year to two decimal
// digits (2026 gives 26) so the board and the form can read it; the reader
// also takes the form an older writer left for 2000 to 2099, a first year
// character from ':' to 'C' (the tens of year - 1900 past 9) and a digit.
#include "userfile/stamp.h"

#include <cstring>

#include "system/clock.h"

const MonthEntry MonthTable[12] = {
    {"Jan ", 31}, {"Feb ", 28}, {"Mar ", 31}, {"Apr ", 30}, {"May ", 31}, {"Jun ", 30},
    {"Jul ", 31}, {"Aug ", 31}, {"Sep ", 30}, {"Oct ", 31}, {"Nov ", 30}, {"Dec ", 31},
};

char TodayStamp[DateStampSize];

namespace {

void PutTwo(char* dest, int value) {
    dest[0] = char('0' + value / 10);
    dest[1] = char('0' + value % 10);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading digits at text, as a number; 0 when the first is no digit.
unsigned LeadingNumber(const char* text, int maxDigits) {
    unsigned value = 0;
    for (int i = 0; i < maxDigits && IsDigit(text[i]); ++i) value = value * 10 + unsigned(text[i] - '0');
    return value;
}

// The calendar year of a stamp, or 0 when it holds none.
int StampYear(const char* stamp) {
    if (stamp[0] == 0) return 0;
    char tens = stamp[7], ones = stamp[8];
    if (!IsDigit(ones)) return 0;
    if (IsDigit(tens)) {
        int two = (tens - '0') * 10 + (ones - '0');
        return two >= 80 ? 1900 + two : 2000 + two;
    }
    if (tens >= ':' && tens <= 'C') return 1900 + (tens - '0') * 10 + (ones - '0');
    return 0;
}

}  // namespace

void WriteDateStamp(char* dest) {
    ClockReading now;
    ReadClock(&now);
    PutTwo(dest, now.Day);
    dest[2] = ' ';
    std::memcpy(dest + 3, MonthTable[now.Month - 1].Name, 4);
    PutTwo(dest + 7, now.Year % 100);
    dest[9] = ' ';
    dest[10] = ' ';
    PutTwo(dest + 11, now.Hour);
    dest[13] = ':';
    PutTwo(dest + 14, now.Minute);
    dest[16] = ':';
    PutTwo(dest + 17, now.Second);
    dest[19] = 0;
}

uint16_t DayNumber(const char* stamp) {
    int year = StampYear(stamp);
    if (year == 0) return 0;
    unsigned y = unsigned(year - 1980);
    unsigned days = 365 * y + y / 4;
    unsigned offset = 0;
    int month = 0;
    while (month < 12 && std::memcmp(stamp + 3, MonthTable[month].Name, 3) != 0)
        offset += MonthTable[month++].Days;
    days += offset + LeadingNumber(stamp, 2);
    return uint16_t(days);
}

uint16_t DaysBetween(const char* earlier, const char* later) {
    uint16_t from = DayNumber(earlier), to = DayNumber(later);
    if (from == 0 || to == 0 || from > to) return 0;
    return uint16_t(to - from);
}

bool ReadStampDate(const char* stamp, StampDate* date) {
    int year = StampYear(stamp);
    if (year == 0 || !IsDigit(stamp[0]) || !IsDigit(stamp[1]) || stamp[2] != ' ' || stamp[6] != ' ')
        return false;
    int month = 0;
    while (month < 12 && std::memcmp(stamp + 3, MonthTable[month].Name, 3) != 0) ++month;
    if (month == 12) return false;
    int day = int(LeadingNumber(stamp, 2));
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    int length = MonthTable[month].Days + (month == 1 && leap ? 1 : 0);
    if (day < 1 || day > length) return false;
    date->Year = year;
    date->Month = month + 1;
    date->Day = day;
    return true;
}
