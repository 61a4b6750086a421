// A read of the user file that fails (strace makes the read return EIO)
// is never taken for the end of the file: each walk and the purge stop
// there and say "Read error", and nothing is written on the strength of
// what a failed read left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tools/callerfile.h"

namespace {

struct ReadErrorCase {
    const char* name;
    std::vector<std::string> keys;  // typed one after another, each after the last one's answer
    std::vector<std::string> waits;  // the text each key's answer shows, on row 0 or the status line
    int failFrom;  // the first read of the user file (start-up's is 1) that fails, and all after it
};

// More records than one read-ahead block holds, none marked, none old
// enough to mark: a walk that took the error for the end would end with
// "Cant Find It", "Marked 0 as deleted" or on its start.
std::vector<UserRecord> Board() {
    std::vector<UserRecord> records;
    for (int i = 0; i < 1000; ++i) records.push_back(MakeCaller("Ann Able", "Waco Tx", "01 Jan 20  10:00:00", Sysop));
    records.push_back(MakeCaller("Bob Brown", "Waco Tx", "01 Jan 20  10:00:00", Normal, 0, DeletedFlag));
    return records;
}

const ReadErrorCase Cases[] = {
    // Start-up reads record 1; each walk's first block is the second read.
    {"Find", {"f", "Nobody\r"}, {"Who to look for", "Read error"}, 3},
    {"MarkOld", {"o", "30\r"}, {"how many days old", "Read error"}, 3},
    {"NextMarked", {"i"}, {"Read error"}, 3},
    // The purge's count before its question, then the purge's own copy
    // after the count's twelve reads (eleven blocks of 91 and the end).
    {"PurgeCount", {"!"}, {"Read error"}, 2},
    {"PurgeCopy", {"!", "y"}, {"Purge 1 of 1001 recds?", "Read error"}, 14},
};

class ReadError : public ::testing::TestWithParam<ReadErrorCase> {};

void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ReadError, SaysSoAndWritesNothing) {
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " and ptrace to fail a read";
    const ReadErrorCase& c = GetParam();
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), Board()));
    std::string before = ReadFileBytes(scratch.Path("user.bbs"));
    PtySession session;
    ASSERT_TRUE(PtyStart(&session, Strace,
                         {"-o", "/dev/null", "-P", scratch.Path("user.bbs"), "-e", "trace=pread64", "-e",
                          "inject=pread64:error=EIO:when=" + std::to_string(c.failFrom) + "+", SYSOP_BINARY,
                          "user.bbs"},
                         scratch.dir, {"ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_TRUE(PtyWaitForText(&session, "Command:", 0)) << ScreenText(session.screen);
    for (size_t i = 0; i < c.keys.size(); ++i) {
        ASSERT_TRUE(PtyType(&session, c.keys[i]));
        EXPECT_TRUE(PtyWaitForText(&session, c.waits[i])) << ScreenText(session.screen);
    }
    EXPECT_EQ(ScreenRow(session.screen, 1), StatusRow("Read error"));
    EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == before) << "the user file changed";
    for (const char* name : {"user.bak", "user.old", "user$$$$.$$$", "user$old.$$$", "user$bak.$$$"})
        EXPECT_FALSE(Exists(scratch.Path(name))) << name;
    ASSERT_TRUE(PtyType(&session, "q"));
    EXPECT_EQ(PtyWaitExit(&session), 0);
}

INSTANTIATE_TEST_SUITE_P(Editor, ReadError, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ReadErrorCase>& info) { return info.param.name; });

}  // namespace
