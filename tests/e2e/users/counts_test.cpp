// Every count sysop-users prints agrees in number with its noun: "1 record",
// "1 problem", "1 day", and the plural for every other count.
#include <gtest/gtest.h>

#include "tests/e2e/users/users_run.h"

namespace {

// Runs sysop-users on tiny boards in scratch folders and looks for exact wording in what it
// prints, with counts on both sides of the singular. The first test walks a table: each case
// writes its records and any stray bytes to user.bbs, then runs one command there. The second
// chains export into import, its exported text serving both as good input and as the base of a
// spoilt copy.
const char* const Old = "01 Jan 20  10:00:00";

TEST(Counts, AgreeInNumber) {
    struct Case {
        const char* label;
        std::vector<UserRecord> records;
        std::string tail;  // bytes after the last record
        std::vector<std::string> args;
        const char* out;  // a line of standard output, or of standard error
    };
    UserRecord marked = MakeCaller("Bob Brown", "Waco Tx", Old, Normal, 0, DeletedFlag);
    // Marked, yet called only a day ago, so a sweep at 90 days unmarks it, while marked, last on
    // in 2020, stays as it is.
    UserRecord yesterday = MakeCaller("Cy Cook", "Waco Tx", StampDaysAgo(1).c_str(), Normal, 0, DeletedFlag);
    UserRecord sound = MakeCaller("Ann Able", "Waco Tx", Old);
    UserRecord recent = MakeCaller("Eve Eden", "Waco Tx", StampDaysAgo(5).c_str());
    // Two-digit years below 80 belong to the 2000s, so 79 is 2079: a call still to come, the one
    // problem check counts.
    UserRecord future = MakeCaller("Dee Dell", "Waco Tx", "01 Jan 79  10:00:00");
    const Case cases[] = {
        {"one record, no problem", {sound}, "", {"check"}, "1 record, no problems\n"},
        {"two records, one problem", {sound, future}, "", {"check"}, "2 records, 1 problem\n"},
        {"one stray byte", {sound}, "x", {"check"}, "user.bbs: ends in 1 byte that is no whole record\n1 record, 1 problem\n"},
        {"two stray bytes", {sound}, "xy", {"check"}, "user.bbs: ends in 2 bytes that are no whole record\n"},
        {"one purged", {sound, marked}, "", {"purge", "--yes"}, "purged 1 record into "},
        {"one caller unmarked, 1 day old", {recent, yesterday}, "", {"sweep", "--older-than", "90"},
         "    2  unmark  age 1 day        Cy Cook\n1 record would change (0 to be marked, 1 to be unmarked)"},
        {"none would change", {marked}, "", {"sweep", "--older-than", "90"},
         "0 records would change (0 to be marked, 0 to be unmarked); 1 marked already, 0 spared"},
        {"one marked, one unmarked", {sound, yesterday}, "", {"sweep", "--older-than", "90", "--apply"},
         "marked 1 as deleted, unmarked 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, as purge and sweep --apply change the board.
        Scratch scratch;
        WriteBytes(scratch.Path("user.bbs"), Join(c.records) + c.tail);
        UsersRun run = RunUsers(c.args, scratch.dir);
        // The streams are joined, output first, so an expected text of two lines must stand
        // unbroken there.
        EXPECT_NE((run.Out + run.Err).find(c.out), std::string::npos) << run.Out << run.Err;
    }
}

// import's counts: the records it wrote, and the problems that stopped it.
TEST(Counts, ImportAgreesInNumber) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join({MakeCaller("Ann Able", "Waco Tx", Old)}));
    UsersRun exported = RunUsers({"export"}, scratch.dir);
    ASSERT_EQ(exported.Code, 0);
    WriteBytes(scratch.Path("one.csv"), exported.Out);
    UsersRun one = RunUsers({"import", "--from", "one.csv", "-f", "one.bbs"}, scratch.dir);
    EXPECT_NE(one.Out.find("imported 1 record into one.bbs"), std::string::npos) << one.Out << one.Err;

    std::string bad = exported.Out;
    // Only the name is spoilt, 40 characters where 35 fit, so import has exactly one problem to
    // count.
    bad.replace(bad.find("Ann Able"), 8, std::string(40, 'x'));
    WriteBytes(scratch.Path("bad.csv"), bad);
    UsersRun refused = RunUsers({"import", "--from", "bad.csv", "-f", "bad.bbs"}, scratch.dir);
    EXPECT_EQ(refused.Code, 1);
    EXPECT_NE(refused.Err.find("bad.bbs: 1 problem; nothing written"), std::string::npos) << refused.Err;
}

}  // namespace
