// The file layer on real files in a scratch directory: access modes, create
// truncating, byte counts at and past the end, seeking, closing -1, the
// replace and link that the purge uses, range locks, the check that a name
// still leads to an open file, exclusive creation and owner and mode.
#include "system/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/testfiles.h"
#include "tools/callerfile.h"

namespace {

class FileLayer : public ::testing::Test {
   protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    std::string Path(const char* name) const { return dir_ + "/" + name; }

    // Writes bytes to name with plain stdio, outside the layer under test.
    void Put(const char* name, const std::string& bytes) {
        ASSERT_TRUE(WriteBytes(Path(name), bytes));
    }
    std::string Get(const char* name) const { return ReadFileBytes(Path(name)); }

    Scratch scratch;
    const std::string dir_ = scratch.dir;
};

TEST_F(FileLayer, OpenModesAllowOnlyTheirDirection) {
    struct Case {
        const char* label;
        int mode;
        bool reads;
        bool writes;
    } cases[] = {
        {"read", OpenRead, true, false},
        {"read-write", OpenReadWrite, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put("f", "abcdef");
        int h = FileOpen(Path("f").c_str(), c.mode);
        ASSERT_GE(h, 0);
        char buf[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(FileRead(h, buf, 3), c.reads ? 3 : -1);
        if (c.reads) {
            EXPECT_EQ(std::string(buf, 3), "abc");
        }
        FileSeek(h, 0);
        EXPECT_EQ(FileWrite(h, "XY", 2), c.writes ? 2u : 0u);
        FileClose(h);
        // Opening never truncates; a write changes only the bytes it covers.
        EXPECT_EQ(Get("f"), c.writes ? "XYcdef" : "abcdef");
    }
}

TEST_F(FileLayer, OpenFailsOnAnythingButARegularFile) {
    EXPECT_EQ(FileOpen(Path("missing").c_str(), OpenReadWrite), -1);
    EXPECT_EQ(FileOpen(Path("missing").c_str(), OpenRead), -1);
    EXPECT_FALSE(FileExists(Path("missing").c_str()));  // opening creates nothing
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
    EXPECT_EQ(FileOpen(Path("sub").c_str(), OpenRead), -1);
    EXPECT_EQ(FileOpen(Path("sub").c_str(), OpenReadWrite), -1);
    EXPECT_EQ(FileOpen(dir_.c_str(), OpenRead), -1);
    // A FIFO with no writer would block an ordinary open for good.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
    for (const std::string& special : {Path("fifo"), std::string("/dev/null")}) {
        EXPECT_EQ(FileOpen(special.c_str(), OpenRead), -1) << special;
        EXPECT_EQ(FileOpen(special.c_str(), OpenReadWrite), -1) << special;
    }
    // Through a link the file it leads to counts.
    Put("f", "x");
    ASSERT_EQ(symlink("/dev/null", Path("dev").c_str()), 0);
    ASSERT_EQ(symlink("f", Path("plain").c_str()), 0);
    EXPECT_EQ(FileOpen(Path("dev").c_str(), OpenRead), -1);
    int h = FileOpen(Path("plain").c_str(), OpenReadWrite);
    EXPECT_GE(h, 0);
    // The handle blocks as usual once open.
    EXPECT_EQ(fcntl(h, F_GETFL) & O_NONBLOCK, 0);
    FileClose(h);
}

TEST_F(FileLayer, CreateMakesOrTruncatesForReadingAndWriting) {
    Put("old", std::string(500, 'q'));
    // Created files are open for reading and writing.
    for (const char* name : {"old", "new"}) {
        SCOPED_TRACE(name);
        int h = FileCreate(Path(name).c_str());
        ASSERT_GE(h, 0);
        EXPECT_EQ(FileLength(h), 0);
        EXPECT_EQ(FileWrite(h, "hello", 5), 5u);
        EXPECT_EQ(FileSeek(h, 0), 0);
        char buf[8] = {};
        EXPECT_EQ(FileRead(h, buf, sizeof buf), 5);
        EXPECT_STREQ(buf, "hello");
        FileClose(h);
        EXPECT_EQ(Get(name), "hello");
    }
    EXPECT_EQ(FileCreate(Path("nodir/x").c_str()), -1);
}

TEST_F(FileLayer, ReadCountsStopAtTheEndAndLeaveTheBufferAlone) {
    Put("f", "0123456789");
    int h = FileOpen(Path("f").c_str(), OpenRead);
    ASSERT_GE(h, 0);
    char buf[8];
    EXPECT_EQ(FileRead(h, buf, 8), 8);
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(FileRead(h, buf, 8), 2);  // short at the end
    EXPECT_EQ(std::string(buf, 8), "89######");
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(FileRead(h, buf, 8), 0);  // at the end
    EXPECT_EQ(std::string(buf, 8), "########");
    EXPECT_EQ(FileRead(h, buf, 0), 0);
    FileClose(h);
}

TEST_F(FileLayer, SeekReportsPositionsFromTheStart) {
    Put("f", "0123456789");
    int h = FileOpen(Path("f").c_str(), OpenReadWrite);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FileSeek(h, 4), 4);
    char c = 0;
    EXPECT_EQ(FileRead(h, &c, 1), 1);
    EXPECT_EQ(c, '4');
    EXPECT_EQ(FileSeek(h, 2), 2);
    EXPECT_EQ(FileRead(h, &c, 1), 1);
    EXPECT_EQ(c, '2');
    EXPECT_EQ(FileSeek(h, -1), -1);  // before the start
    FileClose(h);
}

TEST_F(FileLayer, SeekPastTheEndReadsNothingAndWriteExtends) {
    Put("f", "abc");
    int h = FileOpen(Path("f").c_str(), OpenReadWrite);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FileSeek(h, 100), 100);
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(FileRead(h, buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), "####");
    EXPECT_EQ(FileLength(h), 3);  // seeking alone does not grow the file
    EXPECT_EQ(FileWrite(h, "xyz", 3), 3u);
    EXPECT_EQ(FileLength(h), 103);
    FileClose(h);
    std::string bytes = Get("f");
    ASSERT_EQ(bytes.size(), 103u);
    EXPECT_EQ(bytes.substr(0, 3), "abc");
    EXPECT_EQ(bytes.substr(3, 97), std::string(97, '\0'));
    EXPECT_EQ(bytes.substr(100), "xyz");
}

TEST_F(FileLayer, BadHandlesFailQuietly) {
    char buf[4];
    EXPECT_EQ(FileRead(-1, buf, 4), -1);
    EXPECT_EQ(FileWrite(-1, "abcd", 4), 0u);
    EXPECT_EQ(FileSeek(-1, 0), -1);
    EXPECT_EQ(FileReadAt(-1, buf, 4, 0), -1);
    EXPECT_EQ(FileWriteAt(-1, buf, 4, 0), 0u);
    EXPECT_EQ(FileLength(-1), -1);

    // Closing -1 touches no open handle.
    Put("f", "data");
    int h = FileOpen(Path("f").c_str(), OpenRead);
    ASSERT_GE(h, 0);
    FileClose(-1);
    EXPECT_EQ(FileRead(h, buf, 4), 4);
    FileClose(h);
    EXPECT_EQ(FileRead(h, buf, 4), -1);  // a closed handle is an error, not an end
}

TEST_F(FileLayer, AFailedReadIsToldFromTheEnd) {
    Put("f", "0123456789");
    // A handle open for writing only: every read of it fails, at the start,
    // in the middle and past the end alike, while the end of a readable
    // handle is 0.
    int writeOnly = open(Path("f").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    char buf[4];
    for (int64_t offset : {0, 5, 100}) EXPECT_EQ(FileReadAt(writeOnly, buf, 4, offset), -1) << offset;
    EXPECT_EQ(FileRead(writeOnly, buf, 4), -1);
    close(writeOnly);
    int h = FileOpen(Path("f").c_str(), OpenRead);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FileReadAt(h, buf, 4, 10), 0);
    EXPECT_EQ(FileReadAt(h, buf, 4, -1), -1);
    FileClose(h);
}

TEST_F(FileLayer, PositionedTransfersLeaveTheFilePosition) {
    Put("f", "0123456789");
    int h = FileOpen(Path("f").c_str(), OpenReadWrite);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FileSeek(h, 2), 2);
    char buf[8] = {};
    EXPECT_EQ(FileReadAt(h, buf, 3, 6), 3);
    EXPECT_EQ(std::string(buf, 3), "678");
    EXPECT_EQ(FileReadAt(h, buf, 8, 7), 3);  // short at the end
    EXPECT_EQ(FileReadAt(h, buf, 8, 10), 0);
    EXPECT_EQ(FileReadAt(h, buf, 8, 5000), 0);
    EXPECT_EQ(FileWriteAt(h, "AB", 2, 0), 2u);
    EXPECT_EQ(FileWriteAt(h, "Z", 1, 12), 1u);  // past the end: extends with a gap
    EXPECT_EQ(FileRead(h, buf, 1), 1);  // still at 2
    EXPECT_EQ(buf[0], '2');
    FileClose(h);
    EXPECT_EQ(Get("f"), std::string("AB23456789\0\0Z", 13));
}

TEST_F(FileLayer, TruncateCutsAndExtends) {
    Put("f", "0123456789");
    int h = FileOpen(Path("f").c_str(), OpenReadWrite);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FileTruncate(h, 4), 0);
    EXPECT_EQ(FileLength(h), 4);
    EXPECT_EQ(FileTruncate(h, 6), 0);
    FileClose(h);
    EXPECT_EQ(Get("f"), std::string("0123\0\0", 6));
    h = FileOpen(Path("f").c_str(), OpenRead);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FileTruncate(h, 0), -1);  // not open for writing
    FileClose(h);
    EXPECT_EQ(Get("f").size(), 6u);
}

TEST_F(FileLayer, DeleteReportsAMissingFile) {
    Put("f", "x");
    EXPECT_EQ(FileDelete(Path("f").c_str()), 0);
    EXPECT_FALSE(FileExists(Path("f").c_str()));
    EXPECT_EQ(FileDelete(Path("f").c_str()), -1);
}

TEST_F(FileLayer, ReplaceTakesTheNameOfAnExistingFile) {
    Put("a", "new text");
    Put("b", "old text");
    EXPECT_EQ(FileReplace(Path("a").c_str(), Path("b").c_str()), 0);
    EXPECT_FALSE(FileExists(Path("a").c_str()));
    EXPECT_EQ(Get("b"), "new text");
    EXPECT_EQ(FileReplace(Path("a").c_str(), Path("b").c_str()), -1);
    EXPECT_EQ(Get("b"), "new text");
}

TEST_F(FileLayer, LinkGivesASecondNameButNeverReplaces) {
    Put("a", "shared");
    Put("b", "other");
    EXPECT_EQ(FileLink(Path("a").c_str(), Path("b").c_str()), -1);
    EXPECT_EQ(Get("b"), "other");
    EXPECT_EQ(FileLink(Path("missing").c_str(), Path("c").c_str()), -1);

    EXPECT_EQ(FileLink(Path("a").c_str(), Path("c").c_str()), 0);
    EXPECT_TRUE(SameFile(Path("a").c_str(), Path("c").c_str()));
    EXPECT_FALSE(SameFile(Path("a").c_str(), Path("b").c_str()));
    EXPECT_FALSE(SameFile(Path("a").c_str(), Path("missing").c_str()));
    // One file under two names: a write through one shows through the other.
    int h = FileOpen(Path("c").c_str(), OpenReadWrite);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FileWrite(h, "S", 1), 1u);
    FileClose(h);
    EXPECT_EQ(Get("a"), "Shared");
}

TEST_F(FileLayer, RangeLocksKeepOutASecondOpenOfTheSameFile) {
    Put("f", std::string(360, 'x'));
    int a = FileOpen(Path("f").c_str(), OpenReadWrite);
    int b = FileOpen(Path("f").c_str(), OpenReadWrite);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(FileLockRange(a, 180, 180, 0), 0);
    // Locks belong to the open file, so even this process is kept out
    // through its other open of the file, for the wait and no longer.
    EXPECT_EQ(FileLockRange(b, 200, 10, 50), -1);
    EXPECT_EQ(FileLockRange(b, 0, 180, 0), 0);    // a range beside it is free
    EXPECT_EQ(FileLockRange(b, 360, 0, 0), 0);    // and so is the range past the end
    FileUnlockRange(a, 180, 180);
    EXPECT_EQ(FileLockRange(b, 200, 10, 0), 0);
    EXPECT_EQ(FileLockRange(a, 0, 0, 0), -1);     // the whole file: b holds parts
    FileClose(b);                                 // closing releases b's locks
    EXPECT_EQ(FileLockRange(a, 0, 0, 0), 0);
    FileClose(a);
}

TEST_F(FileLayer, NameLeadsToTheOpenFileUntilReplaced) {
    Put("f", "one");
    int h = FileOpen(Path("f").c_str(), OpenReadWrite);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(HandleIsNamed(h, Path("f").c_str()));
    Put("g", "two");
    ASSERT_EQ(FileReplace(Path("g").c_str(), Path("f").c_str()), 0);
    EXPECT_FALSE(HandleIsNamed(h, Path("f").c_str()));
    ASSERT_EQ(FileDelete(Path("f").c_str()), 0);
    EXPECT_FALSE(HandleIsNamed(h, Path("f").c_str()));
    FileClose(h);
    // The handle's number, given to another file once closed, leads to
    // that file: nothing of the closed one is remembered.
    Put("f", "three");
    Put("e", "four");
    int again = FileOpen(Path("e").c_str(), OpenReadWrite);
    ASSERT_EQ(again, h);
    EXPECT_TRUE(HandleIsNamed(again, Path("e").c_str()));
    EXPECT_FALSE(HandleIsNamed(again, Path("f").c_str()));
    FileClose(again);
}

TEST_F(FileLayer, ExclusiveCreateNeverReplacesNorFollowsALink) {
    Put("target", "kept");
    ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
    for (const char* name : {"target", "link", "dangling"})
        EXPECT_EQ(FileCreateExclusive(Path(name).c_str()), -1) << name;
    EXPECT_EQ(Get("target"), "kept");
    EXPECT_FALSE(FileExists(Path("nowhere").c_str()));

    int h = FileCreateExclusive(Path("new").c_str());
    ASSERT_GE(h, 0);
    struct stat st;
    ASSERT_EQ(fstat(h, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FileWrite(h, "ab", 2), 2u);
    FileClose(h);
    EXPECT_EQ(Get("new"), "ab");
}

TEST_F(FileLayer, OwnerAndModeCopiedFromTheModel) {
    Put("model", "m");
    ASSERT_EQ(chmod(Path("model").c_str(), 0640), 0);
    int model = FileOpen(Path("model").c_str(), OpenRead);
    int h = FileCreateExclusive(Path("copy").c_str());
    ASSERT_GE(model, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FileCopyOwnerAndMode(h, model), 0);
    struct stat a, b;
    ASSERT_EQ(stat(Path("model").c_str(), &a), 0);
    ASSERT_EQ(stat(Path("copy").c_str(), &b), 0);
    EXPECT_EQ(b.st_mode & 07777, 0640u);
    EXPECT_EQ(b.st_uid, a.st_uid);
    EXPECT_EQ(b.st_gid, a.st_gid);
    FileClose(h);
    FileClose(model);
    // By name, the same; a name that leads nowhere copies nothing.
    int named = FileCreateExclusive(Path("named").c_str());
    ASSERT_GE(named, 0);
    EXPECT_EQ(FileCopyOwnerAndModeOf(named, Path("model").c_str()), 0);
    ASSERT_EQ(stat(Path("named").c_str(), &b), 0);
    EXPECT_EQ(b.st_mode & 07777, 0640u);
    EXPECT_EQ(FileCopyOwnerAndModeOf(named, Path("missing").c_str()), -1);
    FileClose(named);
}

}  // namespace
