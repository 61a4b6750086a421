// The board the report tests share: 22 callers whose last calls are put at
// chosen ages before today, so each age bucket's count, each top list and
// each last caller is known in advance. Ages are counted as the caller
// file's day numbers count them (every February 28 days, the leap day on
// 1 January), which is how mark old ages a caller.
#ifndef SYSOP_TESTS_E2E_USERS_REPORT_BOARD_H
#define SYSOP_TESTS_E2E_USERS_REPORT_BOARD_H

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "tools/callerfile.h"

namespace reportboard {

const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Day {
    int Year, Month, DayOfMonth;
};

inline Day Today() {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

// The calendar day shift days after (or before, when negative) day.
inline Day Shifted(const Day& day, int shift) {
    struct tm t = {};
    t.tm_year = day.Year - 1900;
    t.tm_mon = day.Month - 1;
    t.tm_mday = day.DayOfMonth + shift;
    t.tm_hour = 12;
    mktime(&t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

// The caller file's day number: 1 January 1980 is day 1.
inline int FileDayNumber(const Day& day) {
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int years = day.Year - 1980;
    return 365 * years + years / 4 + before[day.Month - 1] + day.DayOfMonth;
}

// The highest age of each bucket but "over 2 years" and "no date".
const int BucketTops[] = {7, 30, 90, 180, 365, 730};

inline int Bucket(int age) {
    int bucket = 0;
    while (bucket < 6 && age > BucketTops[bucket]) ++bucket;
    return bucket;
}

// A day whose age by the file's count is age (negative: in the future).
// Day numbers skip one number before each leap year's 1 January; when
// age falls on it, a neighbouring age of the same bucket is taken.
inline Day DayAged(int age) {
    Day today = Today();
    int todayNumber = FileDayNumber(today);
    for (int tried : {age, age - 1, age + 1}) {
        if (tried != age && (age < 0 || Bucket(tried) != Bucket(age))) continue;
        for (int back = tried - 3; back <= tried + 3; ++back) {
            Day day = Shifted(today, -back);
            if (FileDayNumber(day) == todayNumber - tried) return day;
        }
    }
    return Shifted(today, -age);
}

inline std::string StampOf(const Day& day, int hour, int minute) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d %s %02d  %02d:%02d:00", day.DayOfMonth, MonthNames[day.Month - 1],
                  day.Year % 100, hour, minute);
    return stamp;
}

inline std::string MonthOf(int year, int month) {
    char label[32];
    std::snprintf(label, sizeof label, "%04d-%02d", year, month);
    return label;
}

const int NoDate = 100000;

struct Caller {
    const char* Name;
    const char* City;
    int Age;  // days before today, or NoDate
    int Hour, Minute;
    int Privilege;
    unsigned Calls, Up, Down;
    bool Marked;
};

// Record n is Callers[n - 1]. Marked: 2, 10 and 16. Twenty-two callers:
// five 0-7 days, two 8-30, three 31-90, two 91-180, five 181-365, two
// 1-2 years, two over 2 years, one no date.
const Caller Callers[] = {
    {"Ann Able", "Waco Tx", 0, 9, 30, Normal, 120, 0, 0, false},
    {"Bob Brown", "Dallas Tx", 3, 12, 0, Normal, 500, 999, 0, true},
    {"Cy Cook", "Austin Tx", 7, 12, 0, Sysop, 0, 800, 0, false},
    {"Dee Dell", "Tulsa Ok", -10, 12, 0, Normal, 0, 0, 65535, false},
    {"<script>alert(1)</script>", "\"&'<b>", 8, 12, 0, Normal, 300, 0, 0, false},
    {"Flo Ford", "Frisco Tx", 30, 12, 0, Twit, 0, 0, 10, false},
    {"Gus Gray", "Temple Tx", 31, 12, 0, Normal, 0, 200, 0, false},
    {"Hal Hunt", "Tyler Tx", 45, 12, 0, Priveleged, 0, 0, 0, false},
    {"Ida Irw\x82n", "Bryan Tx", 90, 12, 0, Normal, 300, 0, 0, false},
    {"Jo Jones", "Allen Tx", 91, 12, 0, Disgrace, 0, 0, 0, true},
    {"Kay King", "Keller Tx", 180, 12, 0, Normal, 0, 0, 0, false},
    {"Lee Lamb", "Mesa Az", 181, 12, 0, Extra, 0, 1, 0, false},
    {"Mo Moss", "Yuma Az", 200, 12, 0, Normal, 0, 0, 0, false},
    {"Ned Nash", "Tempe Az", 250, 12, 0, Priveleged, 50, 0, 0, false},
    {"Oda Orr", "Miami Fl", 300, 12, 0, Normal, 0, 0, 0, false},
    {"Pam Pike", "Tampa Fl", 365, 12, 0, Normal, 0, 0, 0, true},
    {"Quin Quay", "Ocala Fl", 366, 12, 0, Twit, 0, 0, 0, false},
    {"Rae Ross", "Macon Ga", 730, 12, 0, 3, 0, 0, 0, false},
    {"Sam Sims", "Rome Ga", 731, 12, 0, Sysop, 0, 0, 0, false},
    {"Tia Tate", "Reno Nv", 3000, 12, 0, Normal, 7, 0, 0, false},
    {"Uma Ung", "Elko Nv", NoDate, 0, 0, 12, 0, 0, 0, false},
    {"Vic \x1b[2JVale", "Reno\x07 Nv", 0, 18, 45, Normal, 0, 0, 2, false},
};
const size_t CallerCount = sizeof Callers / sizeof Callers[0];

struct Board {
    std::vector<UserRecord> Records;
    std::vector<std::string> Stamps;           // each record's last call, "" for none
    std::map<std::string, int> CallsByMonth;   // "2026-03" -> callers last seen then
};

inline Board MakeBoard() {
    Board board;
    for (const Caller& c : Callers) {
        std::string stamp;
        if (c.Age != NoDate) {
            Day day = DayAged(c.Age);
            stamp = StampOf(day, c.Hour, c.Minute);
            ++board.CallsByMonth[MonthOf(day.Year, day.Month)];
        }
        UserRecord r = MakeCaller(c.Name, c.City, stamp.c_str(), c.Privilege, 0, c.Marked ? DeletedFlag : 0);
        SetWord(r.TimesCalled, c.Calls);
        SetWord(r.UploadedK, c.Up);
        SetWord(r.DownloadedK, c.Down);
        board.Records.push_back(r);
        board.Stamps.push_back(stamp);
    }
    return board;
}

// The twelve months ending with this one, oldest first, as "2026-03".
inline std::vector<std::string> LastTwelveMonths() {
    Day today = Today();
    std::vector<std::string> months;
    for (int back = 11; back >= 0; --back) {
        int index = today.Year * 12 + today.Month - 1 - back;
        months.push_back(MonthOf(index / 12, index % 12 + 1));
    }
    return months;
}

}  // namespace reportboard

#endif
