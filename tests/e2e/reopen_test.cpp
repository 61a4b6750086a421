// A purge whose new user file cannot be opened again: the editor says so
// and ends with 1, the terminal restored, the purged file and the backup in
// place. The failure is real: strace makes that one open fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tools/callerfile.h"

namespace {

TEST(FailedReopen, EndsTheEditorWithTheTerminalBack) {
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " to make the open fail";
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    std::vector<UserRecord> callers = {
        MakeCaller("Ann Stays", "Reno Nv", "01 Jun 98  12:00:00"),
        MakeCaller("Ben Goes", "Troy Ny", "02 Jul 99  13:00:00", Normal, 0, DeletedFlag),
    };
    std::string path = scratch.Path("user.bbs");
    ASSERT_TRUE(WriteCallerFile(path, callers));
    std::string before = ReadFileBytes(path);

    // The second open of the user file is the reopen after the swap.
    PtySession session;
    std::vector<std::string> args = {"-o", "/dev/null", "-P", "user.bbs", "-e", "trace=openat",
                                     "-e", "inject=openat:error=EACCES:when=2", SYSOP_BINARY,
                                     "user.bbs"};
    ASSERT_TRUE(PtyStart(&session, Strace, args, scratch.dir, {"ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_TRUE(PtyWaitForText(&session, "Command:", 0, TracedMillis))
        << ScreenText(session.screen);
    ASSERT_TRUE(PtyType(&session, "!"));
    ASSERT_TRUE(PtyWaitForText(&session, "(Y/N)", 0, TracedMillis)) << ScreenText(session.screen);
    ASSERT_TRUE(PtyType(&session, "y"));
    EXPECT_EQ(PtyWaitExit(&session, 5000), 1);
    EXPECT_NE(session.output.find("Cant reopen user.bbs"), std::string::npos);

    ExpectCookedModes(session);

    std::vector<UserRecord> purged = ReadCallerFile(path);
    ASSERT_EQ(purged.size(), 1u);
    EXPECT_STREQ(purged[0].Name, "Ann Stays");
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bak")), before);
    EXPECT_EQ(ReadCallerFile(scratch.Path("user.old")).size(), 1u);
}

}  // namespace
