// Date stamps: the writer's bytes and the day arithmetic, both year forms.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/scripted_console.h"
#include "userfile/stamp.h"

namespace {

std::string Stamp(const char* text) {
    std::string s(text);
    s.resize(DateStampSize, '\0');
    return s;
}

TEST(DateStamp, WriterGivesTwentyBytes) {
    SetFixedClock({1984, 3, 5, 9, 7, 3});
    char stamp[DateStampSize];
    std::memset(stamp, 'x', sizeof stamp);
    WriteDateStamp(stamp);
    EXPECT_EQ(std::string(stamp, DateStampSize), std::string("05 Mar 84  09:07:03\0", 20));
    SetFixedClock({2026, 12, 22, 23, 59, 58});
    WriteDateStamp(stamp);
    EXPECT_STREQ(stamp, "22 Dec 26  23:59:58");
}

TEST(DateStamp, DayNumbers) {
    struct Case {
        const char* stamp;
        unsigned day;
    } cases[] = {
        {"05 Jan 84  00:00:00", 1466},
        {"31 Dec 83  00:00:00", 1460},
        {"28 Feb 84  00:00:00", 1520},
        {"01 Mar 84  00:00:00", 1521},
        {"01 Jan 80  00:00:00", 1},
        {"01 Jan 00  00:00:00", 7306},  // 2000: twenty years of 365 plus five leap days
        {"01 Jan :0  00:00:00", 7306},  // the same year as an older writer stored it
        {"22 Dec 26  10:00:00", DayNumber("22 Dec 26  00:00:00")},
    };
    for (const Case& c : cases) EXPECT_EQ(DayNumber(Stamp(c.stamp).c_str()), c.day) << c.stamp;
}

TEST(DateStamp, BothYearFormsAgree) {
    for (int year = 2000; year <= 2099; ++year) {
        char modern[20], older[20];
        std::snprintf(modern, sizeof modern, "15 Jun %02d  12:00:00", year % 100);
        std::snprintf(older, sizeof older, "15 Jun %c%c  12:00:00", char('0' + (year - 1900) / 10),
                      char('0' + year % 10));
        if (year < 2080) {
            EXPECT_EQ(DayNumber(modern), DayNumber(older)) << year;
        }
        EXPECT_GT(DayNumber(older), DayNumber("15 Jun 99  12:00:00")) << year;
    }
}

TEST(DateStamp, DaysBetween) {
    struct Case {
        const char* earlier;
        const char* later;
        unsigned days;
    } cases[] = {
        {"31 Dec 83  00:00:00", "05 Jan 84  00:00:00", 6},
        {"05 Jan 84  00:00:00", "31 Dec 83  00:00:00", 0},  // never negative
        {"05 Mar 84  09:07:03", "05 Mar 84  23:00:00", 0},
        {"31 Dec 99  00:00:00", "01 Jan 00  00:00:00", 2},  // leap day of 2000 counts on 1 Jan
        {"22 Nov 26  10:00:00", "22 Dec 26  10:00:00", 30},
        {"01 Jan 95  10:00:00", "01 Jan 25  10:00:00", 10958},
        {"", "22 Dec 26  10:00:00", 0},                     // no date of a last call
        {"05 Mar ab  09:07:03", "22 Dec 26  10:00:00", 0},  // no readable year
        {"22 Dec 26  10:00:00", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaysBetween(Stamp(c.earlier).c_str(), Stamp(c.later).c_str()), c.days)
            << c.earlier << " -> " << c.later;
}

TEST(DateStamp, MonthNamesAreCaseSensitive) {
    // An unknown month counts the whole year's 365 days as its offset.
    EXPECT_EQ(DayNumber("01 MAR 84  00:00:00"), DayNumber("01 Jan 84  00:00:00") + 365);
    EXPECT_EQ(DayNumber("01 mar 84  00:00:00"), DayNumber("01 MAR 84  00:00:00"));
}

}  // namespace
