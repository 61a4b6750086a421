// The caller list's data and lines: each order on a board built to tell
// them apart (ties in file order, case ignored, names alike far into them,
// stamps without a date last), the where, the search by name round the
// end, a read error, the column widths and the cells of one line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/callerlist.h"
#include "screen/listscreen.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/scripted_console.h"
#include "tests/support/testfiles.h"
#include "tools/callerfile.h"
#include "userfile/stamp.h"

namespace {

UserRecord Caller(const char* name, const char* lastCalled, unsigned times, unsigned flags = 0) {
    UserRecord r = MakeCaller(name, "Waco Tx", lastCalled, Normal, 0, flags);
    SetWord(r.TimesCalled, times);
    return r;
}

// Each order puts these in another sequence; every order has a tie.
std::vector<UserRecord> Board() {
    UserRecord noDate = Caller("Ann Able", "", 30);
    return {
        Caller("bob baker", "05 Mar 24  10:00:00", 10),
        noDate,
        Caller("ANN ABLE", "05 Mar 24  09:00:00", 10, DeletedFlag),
        Caller("Cy Cole", "31 Feb 24  10:00:00", 99),  // no such day: no date
        Caller("carla day", "01 Jan 90  00:00:00", 30),
        Caller("Abcdefghijklmnopqrsz", "24 Dec 26  09:00:00", 0),
        Caller("abcdefghijklmnopqrsa", "24 Dec 26  08:00:00", 0),
        Caller("Dee Dell", "01 Jan :5  12:00:00", 5),  // the older writer's 2005
    };
}

class CallerListTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = scratch.Path("user.bbs");
        ASSERT_TRUE(WriteCallerFile(path, Board()));
        file = FileOpen(path.c_str(), OpenRead);
        ASSERT_GE(file, 0);
        ASSERT_TRUE(ReadCallerList(file, &list));
    }
    void TearDown() override { FileClose(file); }
    std::vector<uint16_t> Shown(ListOrder order) {
        list.Order = order;
        ArrangeCallers(&list);
        return list.Shown;
    }
    Scratch scratch;
    std::string path;
    int file = -1;
    CallerList list;
};

TEST_F(CallerListTest, EachOrderWithTiesInFileOrder) {
    struct Case {
        const char* name;
        ListOrder order;
        std::vector<uint16_t> numbers;
    };
    const Case cases[] = {
        {"record number", ByNumber, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"name, case ignored, alike to the 19th letter", ByName, {7, 6, 2, 3, 1, 5, 4, 8}},
        {"last call, oldest first, the time of day counting, no date last", ByLastCall, {5, 8, 3, 1, 7, 6, 2, 4}},
        {"times called, most first", ByTimesCalled, {4, 2, 5, 1, 3, 8, 6, 7}},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(c.order), c.numbers) << c.name;
}

TEST_F(CallerListTest, WhereSelectsAndAnOrderAppliesToWhatItSelects) {
    std::string error;
    bool readFailed = true;
    ASSERT_TRUE(SelectByWhere(file, "TimesCalled >= 30 OR Marked", TodayStamp, unsigned(list.Callers.size()),
                              &list.Selected, &error, &readFailed))
        << error;
    EXPECT_FALSE(readFailed);
    EXPECT_EQ(Shown(ByNumber), (std::vector<uint16_t>{2, 3, 4, 5}));
    EXPECT_EQ(Shown(ByTimesCalled), (std::vector<uint16_t>{4, 2, 5, 3}));

    // A bad expression leaves the selection as it was and says why.
    std::vector<uint8_t> before = list.Selected;
    EXPECT_FALSE(SelectByWhere(file, "Dayz > 1", TodayStamp, unsigned(list.Callers.size()), &list.Selected, &error,
                               &readFailed));
    EXPECT_FALSE(readFailed);
    EXPECT_NE(error.find("Dayz"), std::string::npos) << error;
    EXPECT_EQ(list.Selected, before);
    EXPECT_FALSE(SelectByWhere(file, "1) OR (1", TodayStamp, unsigned(list.Callers.size()), &list.Selected, &error,
                               &readFailed));
    EXPECT_EQ(list.Selected, before);
}

TEST_F(CallerListTest, FindGoesRoundTheEndAndNeverTestsItsStart) {
    Shown(ByNumber);
    struct Case {
        long from;
        const char* text;
        long found;
    };
    const Case cases[] = {
        {0, "ann", 1},       // Ann Able, then ANN ABLE
        {1, "ann", 2},
        {2, "ann", 1},       // round the end
        {5, "b?b", 0},       // round the end to the top
        {3, "cy", -1},       // only the line it starts on
        {0, "nobody", -1},
        {6, "RSZ", 5},
        {-1, "bob", 0},      // from nowhere: the first line is tested too
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindInList(list, c.from, c.text), c.found) << c.text << " from " << c.from;
}

TEST_F(CallerListTest, LinesShowTheValuesOfTheirRecords) {
    Shown(ByNumber);
    ListLine third = LineValues(list, 2);
    EXPECT_EQ(third.Number, 3);
    EXPECT_TRUE(third.Marked);
    EXPECT_EQ(std::string(third.Name, third.NameLength), "ANN ABLE");
    EXPECT_EQ(std::string(third.City, third.CityLength), "Waco Tx");
    ASSERT_TRUE(third.HasLastCall);
    EXPECT_EQ(third.LastCall.Year, 2024);
    EXPECT_EQ(third.LastCall.Month, 3);
    EXPECT_EQ(third.LastCall.Day, 5);
    EXPECT_FALSE(LineValues(list, 3).HasLastCall);  // 31 Feb
    ListLine eighth = LineValues(list, 7);
    ASSERT_TRUE(eighth.HasLastCall);
    EXPECT_EQ(eighth.LastCall.Year, 2005);
}

TEST_F(CallerListTest, AReadErrorLeavesTheListAsItWas) {
    int folder = open(scratch.dir.c_str(), O_RDONLY);
    ASSERT_GE(folder, 0);
    size_t before = list.Callers.size();
    EXPECT_FALSE(ReadCallerList(folder, &list));
    close(folder);
    EXPECT_EQ(list.Callers.size(), before);
}

TEST(ListColumnsTest, NamesAndCitiesAreCutOnlyWhenTheLineCannotHoldThem) {
    struct Case {
        size_t name, city;
        ListColumns expected;
    };
    const Case cases[] = {
        {2, 3, {4, 4, 2}},     // no narrower than the headings
        {18, 17, {18, 17, 2}},
        {20, 20, {20, 20, 2}},  // the most two blanks apart leave room for
        {21, 20, {21, 20, 1}},
        {35, 10, {35, 10, 1}},
        {35, 35, {30, 15, 1}},  // the city first, to a third of the room
        {40, 12, {33, 12, 1}},  // then the name
    };
    for (const Case& c : cases) {
        ListColumns got = FitListColumns(c.name, c.city);
        EXPECT_EQ(got.Name, c.expected.Name) << c.name << ", " << c.city;
        EXPECT_EQ(got.City, c.expected.City) << c.name << ", " << c.city;
        EXPECT_EQ(got.Gap, c.expected.Gap) << c.name << ", " << c.city;
    }
}

TEST(ListLineTest, EveryValueInItsColumnWithinTheLine) {
    ResetConsole();
    InitTerminalGeometry();
    ResetScreen();
    // A control byte shows as the placeholder; the name and the city are
    // cut to their columns, which leave their room to the numbers.
    const char name[] = "Bart\x02holomew Fitzgerald-Worthington";
    const char city[] = "Rancho Santa Margarita Ca";
    ListLine line = {65535, true, name, sizeof name - 1, city, sizeof city - 1, 7, false, {0, 0, 0}, 65535};
    ListColumns columns = FitListColumns(sizeof name - 1, sizeof city - 1);
    DrawListFrame(columns);
    DrawListLine(2, line, columns, false);
    line.Number = 9;
    line.Marked = false;
    line.Privilege = Priveleged;
    line.HasLastCall = true;
    line.LastCall = {2005, 3, 7};
    line.TimesCalled = 0;
    DrawListLine(3, line, columns, true);
    TermScreen* screen = NewScreen();
    FeedScreen(screen, ConsoleOutput());
    EXPECT_EQ(ScreenRow(screen, 1), " Recd  Name                           City            Privilege  Last call Calls");
    EXPECT_EQ(ScreenRow(screen, 2), "65535* Bart?holomew Fitzgerald-Worthi Rancho Santa Ma 7                    65535");
    EXPECT_EQ(ScreenRow(screen, 3), "    9  Bart?holomew Fitzgerald-Worthi Rancho Santa Ma Priveleged 07 Mar 05     0");
    std::string keys = "Enter Open  Esc Back  / Where  F Find  N # L T Sort  D U Mark";
    EXPECT_EQ(ScreenRow(screen, 23), keys + std::string(80 - keys.size(), ' '));
    for (int column = 0; column < 80; ++column) {
        EXPECT_FALSE(ScreenReverse(screen, 2, column)) << column;
        EXPECT_TRUE(ScreenReverse(screen, 3, column)) << column;
    }
    FreeScreen(screen);
}

}  // namespace
