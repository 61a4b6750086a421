// What a purge killed at its swap, or just after it, leaves is made real
// (strace kills the companion's purge on entry to a rename), and then each
// program is used on it: the next purge is never refused for a stale
// temporary that is a second link to the user file, and a purge stopped
// after its swap has its backup and removed callers put in place first,
// whatever the program then does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/users/users_run.h"
#include "tests/harness/pty_runner.h"
#include "tools/callerfile.h"

namespace {

const char* const BackupTemp = "user$bak.$$$";
const char* const OldTemp = "user$old.$$$";
const char* const NewTemp = "user$$$$.$$$";

enum Then { CompanionPurge, CompanionUnpurge, EditorStart, EditorPurge };

struct LeftoverCase {
    const char* name;
    int killAtRename;  // 1: the swap itself; 2: the backup taking its name
    Then then;
};

const LeftoverCase Cases[] = {
    {"BeforeSwapCompanionPurges", 1, CompanionPurge},
    {"BeforeSwapEditorPurges", 1, EditorPurge},
    {"AfterSwapCompanionPurges", 2, CompanionPurge},
    {"AfterSwapCompanionUnpurges", 2, CompanionUnpurge},
    {"AfterSwapEditorStarts", 2, EditorStart},
    {"AfterSwapEditorPurges", 2, EditorPurge},
};

class Leftovers : public ::testing::TestWithParam<LeftoverCase> {};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

TEST_P(Leftovers, NeverBlockNorStrandTheCallers) {
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " and ptrace to kill the purge";
    const LeftoverCase& c = GetParam();
    Scratch scratch;
    const std::string oldFile = Join(PurgeBoard()), purged = Purged(PurgeBoard(), false),
                      removed = Purged(PurgeBoard(), true);
    ASSERT_TRUE(WriteBytes(scratch.Path("user.bbs"), oldFile));
    ASSERT_TRUE(WriteBytes(scratch.Path("user.old"), "older removed callers"));
    UsersRun killed = RunUsersUnder({Strace, "-o", "/dev/null", "-e", "trace=rename", "-e",
                                     "inject=rename:signal=SIGKILL:when=" + std::to_string(c.killAtRename)},
                                    {"purge", "--yes"}, scratch.dir);
    ASSERT_EQ(killed.Code, 128 + 9) << killed.Err;
    // What the kill left, as the tests below rely on it.
    if (c.killAtRename == 1) {
        ASSERT_TRUE(Exists(scratch.Path(NewTemp)));
        ASSERT_TRUE(ReadFileBytes(scratch.Path(BackupTemp)) == oldFile);
    } else {
        ASSERT_FALSE(Exists(scratch.Path(NewTemp)));
        ASSERT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == purged);
        ASSERT_TRUE(ReadFileBytes(scratch.Path(OldTemp)) == removed);
    }

    std::string said;
    if (c.then == CompanionPurge || c.then == CompanionUnpurge) {
        UsersRun run = RunUsers(c.then == CompanionPurge ? std::vector<std::string>{"purge", "--yes"}
                                                         : std::vector<std::string>{"unpurge", "--name", "bob brown"},
                                scratch.dir);
        EXPECT_EQ(run.Code, 0) << run.Err;
        said = run.Out + run.Err;
    } else {
        PtySession session;
        ASSERT_TRUE(PtyStart(&session, SYSOP_BINARY, {"user.bbs"}, scratch.dir));
        ASSERT_TRUE(PtyWaitForText(&session, "Command:", 0));
        said = ScreenRow(session.screen, 1);
        if (c.then == EditorPurge) {
            ASSERT_TRUE(PtyType(&session, "!"));
            if (c.killAtRename == 1) {
                ASSERT_TRUE(PtyWaitForText(&session, "Purge 2 of 6 recds?", 0)) << ScreenText(session.screen);
                ASSERT_TRUE(PtyType(&session, "y"));
                EXPECT_TRUE(PtyWaitForText(&session, "Purged 2 recds", 1)) << ScreenText(session.screen);
            } else {
                EXPECT_TRUE(PtyWaitForText(&session, "Nothing to purge", 1)) << ScreenText(session.screen);
            }
        }
        ASSERT_TRUE(PtyType(&session, "q"));
        EXPECT_EQ(PtyWaitExit(&session), 0);
    }

    if (c.killAtRename == 1) {
        EXPECT_EQ(said.find("clash"), std::string::npos) << said;
        if (c.then == CompanionPurge) {
            EXPECT_NE(said.find("purged 2 records"), std::string::npos) << said;
        }
    } else {
        EXPECT_NE(said.find(c.then == EditorStart || c.then == EditorPurge ? "Earlier purge finished"
                                                                             : "finished an earlier purge"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("nothing done"), std::string::npos) << said;
    }
    // The old file whole as the backup, the removed callers in user.old,
    // and no temporary left behind.
    EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bak")) == oldFile) << "user.bak is not the old file";
    EXPECT_TRUE(ReadFileBytes(scratch.Path("user.old")) == removed) << "user.old lacks the removed callers";
    std::string user = ReadFileBytes(scratch.Path("user.bbs"));
    if (c.then == CompanionUnpurge) {
        // Bob Brown came back from the records the killed purge removed.
        ASSERT_EQ(user.size(), purged.size() + RecordSize);
        EXPECT_TRUE(user.compare(0, purged.size(), purged) == 0);
        EXPECT_STREQ(user.c_str() + purged.size(), "Bob Brown");
    } else {
        EXPECT_TRUE(user == purged) << "user.bbs is not the purged file";
    }
    for (const char* temp : {NewTemp, OldTemp, BackupTemp})
        EXPECT_FALSE(Exists(scratch.Path(temp))) << temp << " is left";
}

INSTANTIATE_TEST_SUITE_P(Purge, Leftovers, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<LeftoverCase>& info) { return info.param.name; });

}  // namespace
