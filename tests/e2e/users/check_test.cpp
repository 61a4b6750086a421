// check finds each problem on a small file planted with it, says where,
// and exits 1; a sound file gets "N records, no problems" and 0.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/e2e/users/users_run.h"

namespace {

// Runs the check command on a user.bbs in a fresh scratch folder and compares its exit code and
// text. Both tests start from these three records, which must stay free of problems: each planted
// case changes one thing and counts on exactly one problem being reported.
std::vector<UserRecord> Sound() {
    return {MakeCaller("Ann Able", "Waco Tx", "05 Mar 84  09:07:03"),
            MakeCaller("Bob Brown", "Waco Tx", "06 Mar 84  09:07:03"),
            MakeCaller("Cy Cook", "Waco Tx", "07 Mar 84  09:07:03")};
}

TEST(Check, SoundFileHasNoProblems) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join(Sound()));
    UsersRun run = RunUsers({"check"}, scratch.dir);
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, "3 records, no problems\n");
}

TEST(Check, FindsEachPlantedProblem) {
    struct Case {
        const char* label;
        // Gets the records to alter in place, and a tail for bytes that can't be held as whole
        // records; the tail is written after the last one.
        void (*plant)(std::vector<UserRecord>*, std::string* tail);
        const char* line;
    };
    // Indexes count from 0 but reports from 1, so a change to (*r)[1] is expected as record 2.
    // Year 79 has to read as 2079 to be in the future, while the 84 in the sound stamps has to be
    // past. "ANN ABLE" matches "Ann Able" despite its case, and the later holder is the one
    // reported.
    const Case cases[] = {
        {"part of a record", [](std::vector<UserRecord>*, std::string* tail) { *tail = std::string(100, 'x'); },
         "user.bbs: ends in 100 bytes that are no whole record"},
        {"more than 65535 records",
         [](std::vector<UserRecord>* r, std::string*) { r->resize(65536, BlankCaller()); },
         "user.bbs: 65536 records, more than the 65535 the board can number"},
        {"name without zero", [](std::vector<UserRecord>* r, std::string*) { std::memset((*r)[1].Name, 'A', 36); },
         "user.bbs: record 2: Name: no terminator"},
        {"stamp no date", [](std::vector<UserRecord>* r, std::string*) { SET_TEXT((*r)[2], LastCalled, "30 Feb 99"); },
         "user.bbs: record 3: LastCalled: does not read as a date"},
        {"privilege off the table", [](std::vector<UserRecord>* r, std::string*) { SetWord((*r)[0].Privilege, 3); },
         "user.bbs: record 1: Privilege: not on the privilege table (3)"},
        {"last call in the future",
         [](std::vector<UserRecord>* r, std::string*) { SET_TEXT((*r)[1], LastCalled, "01 Jan 79  10:00:00"); },
         "user.bbs: record 2: LastCalled: in the future"},
        {"name held twice", [](std::vector<UserRecord>* r, std::string*) { SET_TEXT((*r)[2], Name, "ANN ABLE"); },
         "user.bbs: record 3: Name: also held by record 1"},
        {"control byte", [](std::vector<UserRecord>* r, std::string*) { SET_TEXT((*r)[0], City, "Waco\033Tx"); },
         "user.bbs: record 1: City: control byte (byte 27)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        std::vector<UserRecord> records = Sound();
        std::string tail;
        c.plant(&records, &tail);
        WriteBytes(scratch.Path("user.bbs"), Join(records) + tail);
        UsersRun run = RunUsers({"check"}, scratch.dir);
        EXPECT_EQ(run.Code, 1);
        // Compares the first line only, newline included; output with no newline gives an empty
        // string and fails.
        EXPECT_EQ(run.Out.substr(0, run.Out.find('\n') + 1), std::string(c.line) + "\n");
        // The total proves the plant set off nothing else, so even the 65533 added blank records
        // must raise no complaint of their own.
        EXPECT_NE(run.Out.find(" records, 1 problem\n"), std::string::npos) << run.Out.substr(0, 400);
    }
}

}  // namespace
