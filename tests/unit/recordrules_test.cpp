// The record rules the companion program shares with the editor: stamps
// read as dates, the problems of a record, the mark-old verdict and its
// flags, and privilege names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/callerfile.h"
#include "userfile/markold.h"
#include "userfile/fields.h"
#include "userfile/problems.h"
#include "userfile/stamp.h"

namespace {

// Copies DateStampSize bytes whatever the text's length, so pass a full stamp with its terminator;
// a shorter literal would be read past its end. TodayStamp is shared and stays set after a test,
// so a test that depends on the date sets it first.
void SetToday(const char* stamp) { std::memcpy(TodayStamp, stamp, DateStampSize); }

TEST(StampDate, ReadsOnlyRealDays) {
    struct Case {
        const char* stamp;
        bool date;
        int year, month, day;
    };
    // Two-digit years land in 1984 and 2026 alike. In ":5" the colon follows '9' in ASCII, so as a
    // tens digit it counts 10: 10 * 10 + 5 = 105, and 1900 + 105 = 2005. The 1984 and 1983 rows
    // differ only in the leap day.
    const Case cases[] = {
        {"05 Mar 84  09:07:03", true, 1984, 3, 5},
        {"29 Feb 84  00:00:00", true, 1984, 2, 29},
        {"31 Dec 26  23:59:59", true, 2026, 12, 31},
        {"01 Jan :5  10:00:00", true, 2005, 1, 1},  // the older writer's year
        {"29 Feb 83  00:00:00", false, 0, 0, 0},
        {"31 Apr 99  00:00:00", false, 0, 0, 0},
        {"00 Jan 99  00:00:00", false, 0, 0, 0},
        {"05 Foo 84  09:07:03", false, 0, 0, 0},
        {"5 Mar 84  09:07:03", false, 0, 0, 0},
        {"05 Mar x4  09:07:03", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The zeroed buffer and the one-byte-short copy keep every stamp terminated, and the empty
        // case becomes all zeros.
        char stamp[DateStampSize] = {};
        std::strncpy(stamp, c.stamp, DateStampSize - 1);
        StampDate date{0, 0, 0};
        EXPECT_EQ(ReadStampDate(stamp, &date), c.date) << c.stamp;
        // For a refused stamp only the return value is checked; the zeros in those rows are
        // fillers.
        if (c.date) {
            EXPECT_EQ(date.Year, c.year) << c.stamp;
            EXPECT_EQ(date.Month, c.month) << c.stamp;
            EXPECT_EQ(date.Day, c.day) << c.stamp;
        }
    }
}

TEST(RecordProblems, EachProblemIsFoundInItsField) {
    SetToday("22 Dec 26  12:00:00");
    struct Case {
        const char* label;
        void (*plant)(UserRecord*);
        ProblemKind kind;
        const char* field;
        // The offending byte or word, such as 7 for the bell or 3 for the privilege; 0 where the
        // kind and field say enough.
        int value;
    };
    const Case cases[] = {
        {"name without zero", [](UserRecord* r) { std::memset(r->Name, 'A', sizeof r->Name); },
         ProblemNoTerminator, "Name", 0},
        {"bell in the city", [](UserRecord* r) { SET_TEXT(*r, City, "Waco\aTx"); }, ProblemControlByte, "City", 7},
        {"delete in the password", [](UserRecord* r) { SET_TEXT(*r, Password, "pa\x7fss"); }, ProblemControlByte,
         "Password", 127},
        {"thirtieth of February", [](UserRecord* r) { SET_TEXT(*r, LastCalled, "30 Feb 99  10:00:00"); },
         ProblemStampNotDate, "LastCalled", 0},
        {"first call is words", [](UserRecord* r) { SET_TEXT(*r, FirstCalled, "yesterday"); }, ProblemStampNotDate,
         "FirstCalled", 0},
        {"privilege 3", [](UserRecord* r) { SetWord(r->Privilege, 3); }, ProblemPrivilegeOff, "Privilege", 3},
        {"last call in 2027", [](UserRecord* r) { SET_TEXT(*r, LastCalled, "01 Jan 27  10:00:00"); },
         ProblemFutureCall, "LastCalled", 0},
    };
    RecordProblem found[MaxRecordProblems];
    // This record must have no problems itself, because each case below expects exactly one.
    UserRecord good = MakeCaller("Ann Able", "Waco Tx", "05 Mar 84  09:07:03");
    EXPECT_EQ(FindRecordProblems(good, found), 0u);
    UserRecord fresh = BlankCaller();  // no dates at all is no problem
    EXPECT_EQ(FindRecordProblems(fresh, found), 0u);
    for (const Case& c : cases) {
        // A fresh copy per case keeps one planted fault from adding to the next count.
        UserRecord r = good;
        c.plant(&r);
        // ASSERT, not EXPECT: with a count of 0, found[0] would still hold an earlier case's
        // problem.
        ASSERT_EQ(FindRecordProblems(r, found), 1u) << c.label;
        EXPECT_EQ(found[0].Kind, c.kind) << c.label;
        EXPECT_STREQ(found[0].Field, c.field) << c.label;
        EXPECT_EQ(found[0].Value, c.value) << c.label;
    }
}

TEST(MarkOldVerdict, GivesTheReasonAndAgreesWithTheRule) {
    SetToday("22 Dec 26  12:00:00");
    const char* old = "01 Jan 20  10:00:00";
    struct Case {
        const char* label;
        UserRecord record;
        CallerVerdict verdict;
        // The whole flags word expected back. An old caller gains the mark and keeps other bits,
        // 0x0100 becoming 0x0101; the other verdicts here clear the word, 0x0101 becoming 0.
        uint16_t flags;
    };
    const Case cases[] = {
        {"old caller", MakeCaller("A", "", old, Normal, 0, 0x0100), CallerOld, 0x0101},
        {"old caller marked", MakeCaller("B", "", old, Normal, 0, DeletedFlag), CallerOld, DeletedFlag},
        {"no date, flags cleared", MakeCaller("C", "", "", Normal, 0, 0x0101), CallerNoDate, 0},
        {"recent", MakeCaller("D", "", "20 Dec 26  10:00:00", Normal, 0, DeletedFlag), CallerRecent, 0},
        {"old with credit", MakeCaller("E", "", old, Normal, 500), CallerHasCredit, 0},
        {"old sysop", MakeCaller("F", "", old, Sysop, 0, DeletedFlag), CallerIsSysop, 0},
    };
    // With today at 22 Dec 26, a limit of 30 days reaches back to 22 Nov 26, so the call on 20 Dec
    // is recent and the one in 2020 old.
    for (const Case& c : cases) {
        EXPECT_EQ(JudgeCaller(c.record, 30), c.verdict) << c.label;
        EXPECT_EQ(IsOldCaller(c.record, 30), c.verdict == CallerOld) << c.label;
        EXPECT_EQ(MarkOldFlags(c.record, 30), c.flags) << c.label;
    }
}

TEST(PrivilegeNames, BothWaysCaseIgnored) {
    // 99 is none of the expected levels, so a lookup that stored nothing would show.
    int16_t level = 99;
    EXPECT_TRUE(PrivilegeByName("priveleged", &level));
    EXPECT_EQ(level, Priveleged);
    EXPECT_TRUE(PrivilegeByName("TWIT", &level));
    EXPECT_EQ(level, Twit);
    // The table's own spelling is "Priveleged", so the dictionary spelling is refused, and level
    // keeps the Twit from the lookup before.
    EXPECT_FALSE(PrivilegeByName("Privileged", &level));
    EXPECT_EQ(level, Twit);
    EXPECT_STREQ(PrivilegeName(Sysop), "Sysop");
    // A number without a name gives a null pointer, so check the result before using it as text.
    EXPECT_EQ(PrivilegeName(3), nullptr);
}

}  // namespace
