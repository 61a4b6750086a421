// The purge's files, against the built sysop under a pseudo-terminal: the
// owner and mode it keeps, links planted at its helper names, failures made
// real (strace, a full tmpfs) that must leave the previous backup and
// old-records file as they were, and user and help files that are not
// regular files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tools/callerfile.h"

namespace {

const char* const Setpriv = "/usr/bin/setpriv";
const char* const Temps[] = {"user$$$$.$$$", "user$old.$$$", "user$bak.$$$"};

// Three callers, the second marked and going.
std::vector<UserRecord> Callers() {
    return {MakeCaller("Ann Stays", "Reno Nv", "01 Jun 98  12:00:00"),
            MakeCaller("Ben Goes", "Troy Ny", "02 Jul 99  13:00:00", Normal, 0, DeletedFlag),
            MakeCaller("Cy Stays", "Erie Pa", "03 Aug 97  14:00:00")};
}

bool IsRegular(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Starts sysop on user.bbs in dir, under strace when straceArgs are given,
// under setpriv when privArgs are, and waits for its first screen.
bool StartSysop(PtySession* s, const std::string& dir, const std::vector<std::string>& straceArgs,
                const std::vector<std::string>& sysopArgs = {"user.bbs"}) {
    std::vector<std::string> args = straceArgs;
    args.push_back(SYSOP_BINARY);
    args.insert(args.end(), sysopArgs.begin(), sysopArgs.end());
    // A sanitizer build's leak check refuses to run under a tracer.
    if (!PtyStart(s, Strace, args, dir, {"ASAN_OPTIONS=detect_leaks=0"})) return false;
    return PtySettle(s, 150);
}

bool Shows(const PtySession& s, const std::string& text) {
    return ScreenText(s.screen).find(text) != std::string::npos;
}

void ExpectCooked(const PtySession& s) {
    struct termios modes;
    ASSERT_EQ(tcgetattr(s.masterFd, &modes), 0);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
}

class PurgeFiles : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.dir.empty());
        oldFile = Join(Callers());
        purgedFile = Purged(Callers(), false);
        removedFile = Purged(Callers(), true);
    }

    // The board with what the last purge left beside it.
    void Prepare(const std::string& dir) {
        WriteBytes(dir + "/user.bbs", oldFile);
        WriteBytes(dir + "/user.bak", PreviousBackup);
        WriteBytes(dir + "/user.old", PreviousOld);
    }

    // Runs one purge in dir (under strace with straceArgs) and quits; the
    // screen it left.
    std::string PurgeIn(const std::string& dir, const std::vector<std::string>& straceArgs) {
        PtySession s;
        EXPECT_TRUE(StartSysop(&s, dir, straceArgs));
        PtyType(&s, "!y");
        PtySettle(&s, 200, 5000);
        PtyType(&s, "q");
        EXPECT_EQ(PtyWaitExit(&s, 5000), 0);
        return ScreenText(s.screen);
    }

    void ExpectPreviousPair(const std::string& dir, const std::string& label) {
        EXPECT_EQ(ReadFileBytes(dir + "/user.bak"), PreviousBackup) << label;
        EXPECT_EQ(ReadFileBytes(dir + "/user.old"), PreviousOld) << label;
    }

    void ExpectNoTemps(const std::string& dir, const std::string& label) {
        for (const char* temp : Temps)
            EXPECT_FALSE(Exists(dir + "/" + temp)) << label << ": " << temp;
    }

    Scratch scratch;
    std::string oldFile, purgedFile, removedFile;
    const std::string PreviousBackup = Join({MakeCaller("Bak Before", "Old Town", "")});
    const std::string PreviousOld = Join({MakeCaller("Old Before", "Old Town", "")});
};

TEST_F(PurgeFiles, RootKeepsTheOwnerAndModeOfAnotherAccountsFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own a file for another account";
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace;
    // The backup a second link, and (links refused) a copy that must be
    // given the owner and mode itself.
    struct Case {
        const char* label;
        std::vector<std::string> strace;
    } cases[] = {
        {"backup linked", {"-f", "-o", "/dev/null"}},
        {"backup copied",
         {"-f", "-o", "/dev/null", "-e", "trace=link,linkat", "-e",
          "inject=link,linkat:error=EXDEV"}},
    };
    for (const Case& c : cases) {
        RemoveTree(scratch.dir);
        ASSERT_EQ(mkdir(scratch.dir.c_str(), 0755), 0);
        Prepare(scratch.dir);
        ASSERT_EQ(chown(scratch.Path("user.bbs").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(scratch.Path("user.bbs").c_str(), 0600), 0);
        std::string output = PurgeIn(scratch.dir, c.strace);
        EXPECT_NE(output.find("Purged 1 recds"), std::string::npos) << c.label;
        EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), purgedFile) << c.label;
        EXPECT_EQ(ReadFileBytes(scratch.Path("user.old")), removedFile) << c.label;
        EXPECT_EQ(ReadFileBytes(scratch.Path("user.bak")), oldFile) << c.label;
        for (const char* name : {"user.bbs", "user.old", "user.bak"}) {
            struct stat st;
            ASSERT_EQ(stat(scratch.Path(name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_uid, 65534u) << c.label << ": " << name;
            EXPECT_EQ(st.st_gid, 65534u) << c.label << ": " << name;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << c.label << ": " << name;
        }
        ExpectNoTemps(scratch.dir, c.label);
    }
}

TEST_F(PurgeFiles, SysopWhoCannotKeepTheOwnerSwapsNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set up a file of another account";
    if (access(Setpriv, X_OK) != 0) GTEST_SKIP() << "needs " << Setpriv;
    // The sysop runs as nobody, in a folder nobody may write, on a file
    // root owns and lets everyone write.
    ASSERT_EQ(chmod(scratch.dir.c_str(), 0777), 0);
    Prepare(scratch.dir);
    ASSERT_EQ(chmod(scratch.Path("user.bbs").c_str(), 0666), 0);
    PtySession s;
    ASSERT_TRUE(
        PtyStart(&s, Setpriv,
                 {"--reuid=nobody", "--regid=nogroup", "--clear-groups", SYSOP_BINARY, "user.bbs"},
                 scratch.dir));
    ASSERT_TRUE(PtySettle(&s, 150));
    if (Shows(s, "Cant find")) GTEST_SKIP() << "nobody cannot reach the built program here";
    Keys(&s, "!y", "Cant keep owner", 1);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), oldFile);
    ExpectPreviousPair(scratch.dir, "nobody");
    ExpectNoTemps(scratch.dir, "nobody");
    struct stat st;
    ASSERT_EQ(stat(scratch.Path("user.bbs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(PurgeFiles, LinksAtHelperNamesAreReplacedNeverWrittenThrough) {
    // Every name the purge writes is a link to a file elsewhere; one link
    // leads nowhere, where writing through it would make a file.
    std::string elsewhere = scratch.Path("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    WriteBytes(scratch.Path("user.bbs"), oldFile);
    const char* helpers[] = {"user$$$$.$$$", "user$old.$$$", "user$bak.$$$", "user.old",
                             "user.bak"};
    std::vector<std::string> victims;
    for (const char* helper : helpers) {
        std::string victim = elsewhere + "/" + helper + ".victim";
        WriteBytes(victim, std::string("precious ") + helper);
        ASSERT_EQ(symlink(victim.c_str(), scratch.Path(helper).c_str()), 0) << helper;
        victims.push_back(victim);
    }
    std::string nowhere = elsewhere + "/never-made";
    ASSERT_EQ(unlink(scratch.Path("user.old").c_str()), 0);
    ASSERT_EQ(symlink(nowhere.c_str(), scratch.Path("user.old").c_str()), 0);

    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "!y", "Purged 1 recds", 1);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);

    for (size_t i = 0; i < victims.size(); ++i)
        EXPECT_EQ(ReadFileBytes(victims[i]), std::string("precious ") + helpers[i]) << victims[i];
    EXPECT_FALSE(Exists(nowhere));
    EXPECT_TRUE(IsRegular(scratch.Path("user.bbs")));
    EXPECT_TRUE(IsRegular(scratch.Path("user.old")));
    EXPECT_TRUE(IsRegular(scratch.Path("user.bak")));
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), purgedFile);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.old")), removedFile);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bak")), oldFile);
    ExpectNoTemps(scratch.dir, "links");
}

TEST_F(PurgeFiles, FailuresLeaveThePreviousBackupAndOldRecords) {
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace;
    struct Case {
        const char* label;
        std::vector<std::string> inject;  // strace's filter and fault
        const char* message;
        bool swapped;          // the new user file took its name
        const char* unplaced;  // swapped: the name that kept its previous file
    } cases[] = {
        {"backup link refused",
         {"-e", "trace=link,linkat", "-e", "inject=link,linkat:error=EIO"},
         "Cant make user.bak",
         false,
         nullptr},
        {"copy of the backup cannot be written",
         {"-e", "trace=link,linkat,pwrite64", "-e", "inject=link,linkat:error=EXDEV", "-P",
          "user$bak.$$$", "-e", "inject=pwrite64:error=ENOSPC"},
         "Cant make user.bak",
         false,
         nullptr},
        {"new user file cannot be written",
         {"-P", "user$$$$.$$$", "-e", "trace=pwrite64", "-e", "inject=pwrite64:error=ENOSPC"},
         "Disk Full",
         false,
         nullptr},
        {"old-records file cannot be flushed",
         {"-P", "user$old.$$$", "-e", "trace=fdatasync", "-e", "inject=fdatasync:error=EIO"},
         "Disk Full",
         false,
         nullptr},
        {"swap refused",
         {"-e", "trace=rename,renameat,renameat2", "-e",
          "inject=rename,renameat,renameat2:error=EACCES:when=1"},
         "Cant replace user.bbs",
         false,
         nullptr},
        {"backup rename refused",
         {"-e", "trace=rename,renameat,renameat2", "-e",
          "inject=rename,renameat,renameat2:error=EIO:when=2"},
         "Purged 1, cant make user.bak",
         true,
         "user.bak"},
    };
    for (const Case& c : cases) {
        RemoveTree(scratch.dir);
        ASSERT_EQ(mkdir(scratch.dir.c_str(), 0755), 0);
        Prepare(scratch.dir);
        std::vector<std::string> args = {"-f", "-o", "/dev/null"};
        // strace matches a file by its whole path.
        for (size_t i = 0; i < c.inject.size(); ++i)
            args.push_back(i > 0 && c.inject[i - 1] == "-P" ? scratch.Path(c.inject[i])
                                                            : c.inject[i]);
        std::string output = PurgeIn(scratch.dir, args);
        EXPECT_NE(output.find(c.message), std::string::npos) << c.label;
        ExpectPreviousPair(scratch.dir, c.label);
        if (!c.swapped) {
            EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), oldFile) << c.label;
            ExpectNoTemps(scratch.dir, c.label);
        } else {
            // The new pair waits under its temporary names, whole.
            EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), purgedFile) << c.label;
            EXPECT_EQ(ReadFileBytes(scratch.Path("user$bak.$$$")), oldFile) << c.label;
            EXPECT_EQ(ReadFileBytes(scratch.Path("user$old.$$$")), removedFile) << c.label;
        }
    }
}

TEST_F(PurgeFiles, FullSmallFileSystemLeavesThePreviousPair) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    std::string mountPoint = scratch.Path("small");
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    // 300 callers, 54000 bytes: the copy of those that stay cannot fit
    // beside them.
    std::vector<UserRecord> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(MakeCaller("Caller", "Waco Tx", "01 Jan 20  10:00:00", Normal, 0,
                                  i % 10 == 0 ? DeletedFlag : 0));
    std::string bytes = Join(many);
    WriteBytes(mountPoint + "/user.bbs", bytes);
    WriteBytes(mountPoint + "/user.bak", PreviousBackup);
    WriteBytes(mountPoint + "/user.old", PreviousOld);
    std::string output = PurgeIn(mountPoint, {"-f", "-o", "/dev/null"});
    EXPECT_NE(output.find("Disk Full"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(mountPoint + "/user.bbs"), bytes);
    ExpectPreviousPair(mountPoint, "full tmpfs");
    ExpectNoTemps(mountPoint, "full tmpfs");
    EXPECT_EQ(umount(mountPoint.c_str()), 0);
}

// A FIFO (that no one writes) and a device, made at path.
enum class Special { Fifo, Device };

void MakeSpecial(const std::string& path, Special kind) {
    if (kind == Special::Fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    } else if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
        // No right to make nodes: a link to one is the same to the editor.
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    }
}

TEST_F(PurgeFiles, SpecialFileAsUserFileIsNotFound) {
    struct Case {
        const char* label;
        Special kind;
    } cases[] = {{"FIFO", Special::Fifo}, {"device", Special::Device}};
    for (const Case& c : cases) {
        RemoveTree(scratch.dir);
        ASSERT_EQ(mkdir(scratch.dir.c_str(), 0755), 0);
        MakeSpecial(scratch.Path("user.bbs"), c.kind);
        PtySession s;
        ASSERT_TRUE(PtyStart(&s, SYSOP_BINARY, {"user.bbs"}, scratch.dir));
        EXPECT_EQ(PtyWaitExit(&s, 3000), 1) << c.label;
        EXPECT_TRUE(Shows(s, "Cant find user.bbs")) << c.label;
        ExpectCooked(s);
        // Still the node it was, not a file made in its place.
        EXPECT_FALSE(IsRegular(scratch.Path("user.bbs"))) << c.label;
    }
}

TEST_F(PurgeFiles, SpecialFileAsHelpFileIsNoHelpFile) {
    const char* installedHelp = "/usr/local/share/sysop/sysop.hlp";
    struct Case {
        const char* label;
        Special kind;
    } cases[] = {{"FIFO", Special::Fifo}, {"device", Special::Device}};
    for (const Case& c : cases) {
        RemoveTree(scratch.dir);
        ASSERT_EQ(mkdir(scratch.dir.c_str(), 0755), 0);
        WriteBytes(scratch.Path("user.bbs"), oldFile);
        MakeSpecial(scratch.Path("sysop.hlp"), c.kind);
        PtySession s;
        // The form comes up: start-up did not wait on the help file.
        ASSERT_TRUE(StartOn(&s, scratch.dir));
        EXPECT_TRUE(Shows(s, "Ann Stays")) << c.label;
        Keys(&s, "?n");
        if (access(installedHelp, R_OK) != 0) {
            EXPECT_TRUE(Shows(s, "No help file")) << c.label;
        }
        Keys(&s, " q");
        EXPECT_EQ(PtyWaitExit(&s, 3000), 0) << c.label;
        ExpectCooked(s);
    }
}

}  // namespace
