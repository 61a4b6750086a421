// The purge while others work on the same user file, against the built
// sysop: the board rewriting a record in the middle of a purge (strace holds
// the purge at a chosen call while the test writes as the board does), the
// user file replaced by a rename while the editor has it open, and two
// editors purging at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tools/callerfile.h"

namespace {

std::vector<UserRecord> Callers(const char* town) {
    return {MakeCaller("Ann Stays", town, "01 Jun 98  12:00:00"),
            MakeCaller("Ben Goes", town, "02 Jul 99  13:00:00", Normal, 0, DeletedFlag),
            MakeCaller("Cy Stays", town, "03 Aug 97  14:00:00")};
}

// Record 1 as the board leaves it when Ann logs off for the nth time.
UserRecord AfterCall(int n) {
    UserRecord r = Callers("Reno Nv")[0];
    SetWord(r.TimesCalled, unsigned(9000 + n));
    SetWord(r.UploadedK, 77);
    SET_TEXT(r, LastCalled, "22 Dec 26  16:00:00");
    return r;
}

// Rewrites record 1 in place as a board that takes no lock does.
bool BoardWrites(const std::string& path, const UserRecord& record) {
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    bool ok = pwrite(fd, &record, sizeof record, 0) == ssize_t(sizeof record);
    close(fd);
    return ok;
}

ino_t Inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool Shows(const PtySession& s, const std::string& text) {
    return ScreenText(s.screen).find(text) != std::string::npos;
}

void Pause(int millis) { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }

// Reads output until the screen shows text or maxMillis have passed; a held
// purge is quiet, so waiting for quiet is not enough.
bool WaitFor(PtySession* s, const std::string& text, int maxMillis) {
    for (int waited = 0; waited < maxMillis && !Shows(*s, text); waited += 100)
        PtySettle(s, 100, 100);
    return Shows(*s, text);
}

// Starts sysop on user.bbs in dir under strace with straceArgs.
bool StartTraced(PtySession* s, const std::string& dir, std::vector<std::string> straceArgs) {
    straceArgs.insert(straceArgs.begin(), {"-f", "-o", "/dev/null"});
    straceArgs.push_back(SYSOP_BINARY);
    straceArgs.push_back("user.bbs");
    if (!PtyStart(s, Strace, straceArgs, dir, {"ASAN_OPTIONS=detect_leaks=0"})) return false;
    return PtySettle(s, 150);
}

class PurgeWithBoard : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " to hold the purge";
        ASSERT_FALSE(scratch.dir.empty());
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), Callers("Reno Nv")));
        WriteBytes("user.bak", "the previous backup");
        WriteBytes("user.old", "the previous removed callers");
    }
    void WriteBytes(const char* name, const std::string& bytes) {
        std::ofstream out(scratch.Path(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string File(const char* name) { return ReadFileBytes(scratch.Path(name)); }
    Scratch scratch;
};

TEST_F(PurgeWithBoard, RecordRewrittenDuringThePurgeSurvives) {
    // The first flush waits a second and a half; the board writes in it,
    // after the copy was made from the older bytes.
    PtySession s;
    ASSERT_TRUE(StartTraced(
        &s, scratch.dir,
        {"-e", "trace=fdatasync", "-e", "inject=fdatasync:delay_enter=1500000:when=1"}));
    ASSERT_TRUE(PtyType(&s, "!y"));
    Pause(500);
    ASSERT_TRUE(BoardWrites(scratch.Path("user.bbs"), AfterCall(1)));
    EXPECT_TRUE(WaitFor(&s, "Purged 1 recds", 8000)) << ScreenText(s.screen);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 5000), 0);

    std::vector<UserRecord> now = Callers("Reno Nv");
    now[0] = AfterCall(1);
    EXPECT_EQ(File("user.bbs"), Purged(now, false));
    EXPECT_EQ(File("user.bak"), Join(now));
    EXPECT_EQ(File("user.old"), Purged(now, true));
}

TEST_F(PurgeWithBoard, RecordRewrittenOnEveryTryIsNotSwapped) {
    // Every flush waits; the board logs a call every tenth of a second.
    ino_t before = Inode(scratch.Path("user.bbs"));
    PtySession s;
    ASSERT_TRUE(StartTraced(
        &s, scratch.dir, {"-e", "trace=fdatasync", "-e", "inject=fdatasync:delay_enter=400000"}));
    std::atomic<bool> stop(false);
    std::atomic<int> calls(0);
    std::thread board([&] {
        while (!stop) {
            BoardWrites(scratch.Path("user.bbs"), AfterCall(++calls));
            Pause(100);
        }
    });
    ASSERT_TRUE(PtyType(&s, "!y"));
    // Two tries of two held flushes each, and a little.
    EXPECT_TRUE(WaitFor(&s, "File changed, purge again", 6000)) << ScreenText(s.screen);
    stop = true;
    board.join();
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 5000), 0);

    std::vector<UserRecord> now = Callers("Reno Nv");
    now[0] = AfterCall(calls);
    EXPECT_EQ(Inode(scratch.Path("user.bbs")), before) << "swapped";
    EXPECT_EQ(File("user.bbs"), Join(now));
    EXPECT_EQ(File("user.bak"), "the previous backup");
    EXPECT_EQ(File("user.old"), "the previous removed callers");
    for (const char* temp : {"user$$$$.$$$", "user$old.$$$", "user$bak.$$$"})
        EXPECT_NE(access(scratch.Path(temp).c_str(), F_OK), 0) << temp;
}

TEST_F(PurgeWithBoard, FileReplacedWhileOpenIsReopenedAndPurged) {
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    // Another program gives the name to a new file; the old one is kept
    // under a second name to see that nothing is written into it.
    std::string original = File("user.bbs");
    ASSERT_EQ(link(scratch.Path("user.bbs").c_str(), scratch.Path("orphan").c_str()), 0);
    std::vector<UserRecord> replacement = Callers("Waco Tx");
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.new"), replacement));
    ASSERT_EQ(rename(scratch.Path("user.new").c_str(), scratch.Path("user.bbs").c_str()), 0);

    Keys(&s, "!", "(Y/N)", 0);
    EXPECT_TRUE(Shows(s, "File replaced, reopened")) << ScreenText(s.screen);
    Keys(&s, "y", "Purged 1 recds", 1);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    EXPECT_EQ(File("user.bbs"), Purged(replacement, false));
    EXPECT_EQ(File("user.bak"), Join(replacement));
    EXPECT_EQ(File("user.old"), Purged(replacement, true));
    EXPECT_EQ(File("orphan"), original);
}

TEST_F(PurgeWithBoard, FileReplacedDuringThePurgeIsPurgedInstead) {
    // The name goes to a new file while the purge is held in its first
    // flush: its copy of the old file must not be swapped in.
    PtySession s;
    ASSERT_TRUE(StartTraced(&s, scratch.dir, {"-e", "trace=fdatasync", "-e",
                                              "inject=fdatasync:delay_enter=1500000:when=1"}));
    std::string original = File("user.bbs");
    ASSERT_EQ(link(scratch.Path("user.bbs").c_str(), scratch.Path("orphan").c_str()), 0);
    ASSERT_TRUE(PtyType(&s, "!y"));
    Pause(500);
    std::vector<UserRecord> replacement = Callers("Waco Tx");
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.new"), replacement));
    ASSERT_EQ(rename(scratch.Path("user.new").c_str(), scratch.Path("user.bbs").c_str()), 0);
    // The reopen's message gives way to the purge's before the screen is
    // sent; the files below show which file was purged.
    EXPECT_TRUE(WaitFor(&s, "Purged 1 recds", 8000)) << ScreenText(s.screen);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 5000), 0);
    EXPECT_EQ(File("user.bbs"), Purged(replacement, false));
    EXPECT_EQ(File("user.bak"), Join(replacement));
    EXPECT_EQ(File("user.old"), Purged(replacement, true));
    EXPECT_EQ(File("orphan"), original);
}

TEST_F(PurgeWithBoard, TwoEditorsPurgingAtOnce) {
    // The first editor's purge is held in its first flush for three
    // seconds; the second asks meanwhile and waits about two.
    std::string original = File("user.bbs");
    PtySession first, second;
    ASSERT_TRUE(StartTraced(
        &first, scratch.dir,
        {"-e", "trace=fdatasync", "-e", "inject=fdatasync:delay_enter=3000000:when=1"}));
    ASSERT_TRUE(StartOn(&second, scratch.dir));
    ASSERT_TRUE(PtyType(&first, "!y"));
    Pause(300);
    auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(PtyType(&second, "!y"));
    EXPECT_TRUE(WaitFor(&second, "File in use", 4000)) << ScreenText(second.screen);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_GT(seconds, 1.5);
    EXPECT_TRUE(WaitFor(&first, "Purged 1 recds", 8000)) << ScreenText(first.screen);
    Keys(&first, "q");
    ASSERT_TRUE(PtyType(&second, "q"));
    EXPECT_EQ(PtyWaitExit(&first, 5000), 0);
    EXPECT_EQ(PtyWaitExit(&second, 5000), 0);

    // Purged once: the backup is the file as it was, not a purged one.
    EXPECT_EQ(File("user.bbs"), Purged(Callers("Reno Nv"), false));
    EXPECT_EQ(File("user.bak"), original);
    EXPECT_EQ(File("user.old"), Purged(Callers("Reno Nv"), true));
    for (const char* temp : {"user$$$$.$$$", "user$old.$$$", "user$bak.$$$"})
        EXPECT_NE(access(scratch.Path(temp).c_str(), F_OK), 0) << temp;
}

}  // namespace
