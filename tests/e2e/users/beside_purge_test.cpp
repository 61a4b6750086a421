// Writes made while another program purges the same file: each writer
// waits for the purge's lock, and by the time it has one the name leads
// to the purged file. The write goes into that file, never into the old
// one, which has become the backup. The purge is held at its swap by
// strace (a delay on entry to its first rename), so the writer is sure to
// wait on the purge's lock and get it only after the swap.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/e2e/editor_session.h"
#include "tests/e2e/users/users_run.h"

namespace {

const char* const Old = "01 Jan 20  10:00:00";

// Ann and Ed called lately, Dee long ago; Bob and Cy are marked and go.
std::vector<UserRecord> Board() {
    std::string recent = StampDaysAgo(3);
    return {MakeCaller("Ann Able", "Waco Tx", recent.c_str()),
            MakeCaller("Bob Brown", "Waco Tx", Old, Normal, 0, DeletedFlag),
            MakeCaller("Cy Cook", "Waco Tx", Old, Twit, 0, DeletedFlag),
            MakeCaller("Dee Dell", "Waco Tx", Old),
            MakeCaller("Ed Evans", "Waco Tx", recent.c_str())};
}

// The board once purged: Ann, Dee and Ed.
std::vector<UserRecord> Kept() {
    std::vector<UserRecord> board = Board();
    return {board[0], board[3], board[4]};
}

bool WaitFor(const std::string& path, int maxMillis) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMillis);
    while (!Exists(path)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Starts a purge that holds the user file locked, then stops at its swap
// for 400 ms; true once it holds the lock (its new file has appeared).
bool StartHeldPurge(const Scratch& scratch, UsersStarted* purge) {
    // A sanitizer build's leak checker cannot work under ptrace and would
    // fail the purge at its exit.
    *purge = StartUsersUnder({Strace, "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=rename",
                              "-e", "inject=rename:delay_enter=400000:when=1"},
                             {"purge", "--yes"}, scratch.dir);
    return WaitFor(scratch.Path("user$$$$.$$$"), 5000);
}

TEST(BesidePurge, CompanionWritesGoIntoTheFileNowUnderTheName) {
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " and ptrace to hold the purge at its swap";
    UserRecord returning = MakeCaller("Gus Gray", "Waco Tx", Old);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;                // what the writer says
        std::vector<UserRecord> after;  // the user file once both are done
    };
    std::vector<UserRecord> swept = Kept();
    SetWord(swept[1].Flags, DeletedFlag);
    std::vector<UserRecord> unpurged = Kept();
    unpurged.push_back(returning);
    const Case cases[] = {
        {"sweep", {"sweep", "--older-than", "30", "--apply"}, "marked 1 as deleted, unmarked 0\n", swept},
        {"unpurge", {"unpurge", "--from", "saved.old", "--record", "1"},
         "record 1 of saved.old is now record 4: Gus Gray\n", unpurged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string board = Join(Board());
        ASSERT_TRUE(WriteBytes(scratch.Path("user.bbs"), board));
        ASSERT_TRUE(WriteBytes(scratch.Path("saved.old"), Join({returning})));
        UsersStarted purge;
        ASSERT_TRUE(StartHeldPurge(scratch, &purge));
        UsersRun writer = RunUsers(c.args, scratch.dir);
        UsersRun purged = FinishUsers(&purge);
        ASSERT_EQ(purged.Code, 0) << purged.Err;
        EXPECT_EQ(writer.Code, 0) << writer.Err;
        EXPECT_EQ(writer.Out, c.out);
        EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == Join(c.after));
        EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bak")) == board) << "a write went into the backup";
    }
}

// The editor's save at Q waits on the purge's lock too: the change goes
// into the caller's record in the purged file.
TEST(BesidePurge, EditorSaveGoesIntoTheFileNowUnderTheName) {
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " and ptrace to hold the purge at its swap";
    Scratch scratch;
    const std::string board = Join(Board());
    ASSERT_TRUE(WriteBytes(scratch.Path("user.bbs"), board));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "a1\r", "RECORD #1");
    Keys(&s, "c\x18" "Austin Tx\r", "CHANGED");
    UsersStarted purge;
    ASSERT_TRUE(StartHeldPurge(scratch, &purge));
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
    UsersRun purged = FinishUsers(&purge);
    ASSERT_EQ(purged.Code, 0) << purged.Err;

    std::vector<UserRecord> after = ReadCallerFile(scratch.Path("user.bbs"));
    std::vector<UserRecord> kept = Kept();
    ASSERT_EQ(after.size(), kept.size());
    SET_TEXT(kept[0], City, "Austin Tx");
    std::memcpy(kept[0].FirstCalled, after[0].FirstCalled, sizeof kept[0].FirstCalled);
    EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == Join(kept));
    EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bak")) == board) << "the save went into the backup";
}

}  // namespace
