// Date stamps: the writer's bytes and the day arithmetic, both year forms.
#include "userfile/stamp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "tests/support/scripted_console.h"

namespace {

// The clock is shared by every test in the program: put back the default.
class DateStamp : public ::testing::Test {
   protected:
    void TearDown() override { SetFixedClock({2026, 12, 22, 10, 30, 0}); }
};

std::string Stamp(const char* text) {
    std::string s(text);
    s.resize(DateStampSize, '\0');
    return s;
}

TEST_F(DateStamp, WriterGivesTwentyBytes) {
    SetFixedClock({1984, 3, 5, 9, 7, 3});
    char stamp[DateStampSize];
    std::memset(stamp, 'x', sizeof stamp);
    WriteDateStamp(stamp);
    EXPECT_EQ(std::string(stamp, DateStampSize), std::string("05 Mar 84  09:07:03\0", 20));
    SetFixedClock({2026, 12, 22, 23, 59, 58});
    WriteDateStamp(stamp);
    EXPECT_STREQ(stamp, "22 Dec 26  23:59:58");
}

TEST_F(DateStamp, DayNumbers) {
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

TEST_F(DateStamp, BothYearFormsAgree) {
    for (int year = 2000; year <= 2099; ++year) {
        char modern[32], older[32];  // room the compiler can see for any int
        std::snprintf(modern, sizeof modern, "15 Jun %02d  12:00:00", year % 100);
        std::snprintf(older, sizeof older, "15 Jun %c%c  12:00:00", char('0' + (year - 1900) / 10),
                      char('0' + year % 10));
        if (year < 2080) {
            EXPECT_EQ(DayNumber(modern), DayNumber(older)) << year;
        }
        EXPECT_GT(DayNumber(older), DayNumber("15 Jun 99  12:00:00")) << year;
    }
}

TEST_F(DateStamp, DaysBetween) {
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

TEST_F(DateStamp, MonthNamesAreCaseSensitive) {
    // An unknown month counts the whole year's 365 days as its offset.
    EXPECT_EQ(DayNumber("01 MAR 84  00:00:00"), DayNumber("01 Jan 84  00:00:00") + 365);
    EXPECT_EQ(DayNumber("01 mar 84  00:00:00"), DayNumber("01 MAR 84  00:00:00"));
}

// Real calendar days from 1 January 1970, for checking day counts.
long CivilDay(int year, int month, int day) {
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return long(timegm(&t) / 86400);
}

TEST_F(DateStamp, WrittenStampsCountLikeTheCalendar) {
    // From 1 March on, the count of leap days from 1 January agrees with the
    // calendar, so stamps written on any two such days are as many days
    // apart as the calendar says, for every year the two digits can hold.
    const int days[] = {1, 15, 28};
    SetFixedClock({1980, 3, 1, 0, 0, 0});
    char origin[DateStampSize];
    WriteDateStamp(origin);
    ASSERT_STREQ(origin, "01 Mar 80  00:00:00");
    for (int year = 1980; year <= 2079; ++year) {
        for (int month = 3; month <= 12; ++month) {
            for (int day : days) {
                SetFixedClock({year, month, day, 17, 45, 30});
                char stamp[DateStampSize];
                WriteDateStamp(stamp);
                long expected = CivilDay(year, month, day) - CivilDay(1980, 3, 1);
                ASSERT_EQ(long(DayNumber(stamp)) - long(DayNumber(origin)), expected) << stamp;
                ASSERT_EQ(long(DaysBetween(origin, stamp)), expected) << stamp;
            }
        }
    }
}

TEST_F(DateStamp, WriterYearDigits) {
    struct Case {
        int year;
        const char* digits;
    } cases[] = {{1980, "80"}, {1999, "99"}, {2000, "00"},
                 {2009, "09"}, {2010, "10"}, {2079, "79"}};
    for (const Case& c : cases) {
        SetFixedClock({c.year, 1, 9, 0, 0, 0});
        char stamp[DateStampSize];
        WriteDateStamp(stamp);
        EXPECT_EQ(std::string(stamp + 7, 2), c.digits) << c.year;
    }
}

TEST_F(DateStamp, StampsWithoutADate) {
    std::string zeroFirst = Stamp("05 Mar 84  09:07:03");
    zeroFirst[0] = '\0';  // no date, whatever follows the zero
    const struct {
        const char* label;
        std::string stamp;
    } cases[] = {
        {"first byte zero", zeroFirst},
        {"all zero", std::string(DateStampSize, '\0')},
        {"all blank", Stamp("                   ")},
        {"tens past the last year the clock holds", Stamp("05 Mar D0  09:07:03")},
        {"old form without a digit after it", Stamp("05 Mar :x  09:07:03")},
        {"one year digit", Stamp("05 Mar 8   09:07:03")},
    };
    const std::string today = Stamp("22 Dec 26  10:30:00");
    for (const auto& c : cases) {
        EXPECT_EQ(DayNumber(c.stamp.c_str()), 0u) << c.label;
        EXPECT_EQ(DaysBetween(c.stamp.c_str(), today.c_str()), 0u) << c.label;
        EXPECT_EQ(DaysBetween(today.c_str(), c.stamp.c_str()), 0u) << c.label;
    }
}

TEST_F(DateStamp, LastYearFitsSixteenBits) {
    // 31 December 2099 in the old form: 119 years, 29 leap days, 334 + 31.
    EXPECT_EQ(DayNumber(Stamp("31 Dec C9  23:59:59").c_str()), 43829u);
    EXPECT_EQ(
        DaysBetween(Stamp("01 Jan 80  00:00:00").c_str(), Stamp("31 Dec C9  23:59:59").c_str()),
        43828u);
}

}  // namespace
