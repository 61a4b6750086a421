// Saves, mark old and the purge where the file system refuses writes: the
// user file or its directory made immutable (chattr +i), which stops root
// too. Each failure shows on the status line and the file keeps its bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/editor.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/harness/scratch_dir.h"
#include "tests/support/scripted_console.h"
#include "tests/support/status.h"
#include "tools/callerfile.h"
#include "userfile/markold.h"
#include "userfile/purge.h"
#include "userfile/record.h"
#include "userfile/stamp.h"

namespace {

bool SetImmutable(const std::string& path, bool on) {
    std::string command = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

class ReadOnlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitTerminalGeometry();
        ResetConsole();
        dir = MakeScratchDir();
        path = dir + "/user.bbs";
        std::vector<UserRecord> records = {
            MakeCaller("Ann Able", "Ames Ia", "01 Jan 90  10:00:00"),
            MakeCaller("Bob Baker", "Boise Id", "01 Jan 90  10:00:00", Normal, 0, DeletedFlag),
            MakeCaller("Cy Cole", "Cody Wy", "01 Jan 90  10:00:00"),
        };
        ASSERT_TRUE(WriteCallerFile(path, records));
        before = ReadFileBytes(path);
        form.File = FileOpen(path.c_str(), OpenReadWrite);
        form.Path = path;
        ASSERT_GE(form.File, 0);
        ASSERT_TRUE(LoadRecord(&form, 1));
        WriteDateStamp(TodayStamp);
    }
    void TearDown() override {
        for (const std::string& p : locked) SetImmutable(p, false);
        FileClose(form.File);
        form.File = -1;
        RemoveTree(dir);
    }
    // Makes path immutable for the rest of the test, or skips it where the
    // file system or our rights do not allow that.
    bool Lock(const std::string& p) {
        if (!SetImmutable(p, true)) return false;
        locked.push_back(p);
        return true;
    }
    bool StatusShows(const std::string& text) { return LastStatus() == text; }
    std::string dir, path, before;
    std::vector<std::string> locked;
    FormState form;
};

TEST_F(ReadOnlyTest, RefusedSaveKeepsTheChange) {
    if (!Lock(path)) GTEST_SKIP() << "chattr +i is not allowed here";
    SET_TEXT(form.Record, Name, "Changed Name");
    EXPECT_FALSE(SaveFirst(&form));
    EXPECT_TRUE(StatusShows("Cant save record"));
    EXPECT_TRUE(RecordChanged(form));
    EXPECT_STREQ(form.Record.Name, "Changed Name");
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(ReadOnlyTest, RefusedMarkOldSaysHowManyWereNotSaved) {
    if (!Lock(path)) GTEST_SKIP() << "chattr +i is not allowed here";
    // Record 3 is old and unmarked, record 2 old and already marked: only
    // record 3 needs writing, and that write is refused.
    MarkOldFrom(&form, 30);
    EXPECT_TRUE(StatusShows("Marked 2, 1 not saved")) << ConsoleOutput();
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(ReadOnlyTest, PurgeInAReadOnlyDirectoryChangesNothing) {
    if (!Lock(dir)) GTEST_SKIP() << "chattr +i is not allowed here";
    ASSERT_TRUE(LoadRecord(&form, 3));
    RunPurge(&form, path);
    EXPECT_TRUE(StatusShows("Cant create temp file!"));
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_FALSE(FileExists((dir + "/user$$$$.$$$").c_str()));
    EXPECT_FALSE(FileExists((dir + "/user.bak").c_str()));
    EXPECT_EQ(form.Number, 3);
    EXPECT_STREQ(form.Record.Name, "Cy Cole");
    // The user file is still open for the next save.
    SetImmutable(dir, false);
    SET_TEXT(form.Record, Name, "Cy Changed");
    EXPECT_TRUE(SaveFirst(&form));
}

TEST_F(ReadOnlyTest, PurgeWhoseBackupCannotBeLinkedKeepsTheUserFile) {
    // The old-records file and the temporary file can be made, but the
    // backup name is taken by an immutable file that cannot be removed.
    std::string backup = dir + "/user.bak";
    ASSERT_TRUE(WriteCallerFile(backup, {MakeCaller("Old Backup", "", "")}));
    if (!Lock(backup)) GTEST_SKIP() << "chattr +i is not allowed here";
    RunPurge(&form, path);
    EXPECT_TRUE(StatusShows("Cant remove user.bak"));
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(form.Number, 1);
    EXPECT_STREQ(form.Record.Name, "Ann Able");
}

}  // namespace
