// The purge's failures that only a misbehaving file system gives: a hard
// link refused (the copy fallback), a flush or a rename that fails, the
// folder not flushed after the swap. strace's fault injection makes each
// one real in the built program; every row checks the status line, and the
// user file, the backup, the old-records file and the purge's temporaries
// byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tools/callerfile.h"

namespace {

// What a file must hold after the purge, or that it must not exist.
enum Content { OldFile, PurgedFile, RemovedRecords, EarlierBackup, EarlierOld, Absent };

struct FaultCase {
    const char* name;
    // The file whose calls alone strace looks at and counts (its -P), so a
    // fault strikes that file's call whatever else the editor does; "" for
    // the folder.
    const char* target;
    std::vector<std::string> inject;  // strace options that make the fault
    const char* status;               // the status line's message
    Content user, backup, old;
    Content backupTemp, oldTemp;  // user$bak.$$$ and user$old.$$$
};

// A failing row is named by its case, not dumped as bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The purge of the board removes two records.
const char* const Done = "Purged 2 recds";

const char* const BackupTemp = "user$bak.$$$";
const char* const OldTemp = "user$old.$$$";
const char* const NewTemp = "user$$$$.$$$";

const FaultCase Cases[] = {
    // The backup is a second link to the user file, or a copy where the
    // file system will not link.
    {"LinkCrossDeviceCopies", BackupTemp,
     {"-e", "trace=link,linkat", "-e", "inject=link,linkat:error=EXDEV"},
     Done, PurgedFile, OldFile, RemovedRecords, Absent, Absent},
    {"LinkNotPermittedCopies", BackupTemp,
     {"-e", "trace=link,linkat", "-e", "inject=link,linkat:error=EPERM"},
     Done, PurgedFile, OldFile, RemovedRecords, Absent, Absent},
    // Before the swap every failure leaves the previous pair as it was.
    {"CopiedBackupNotFlushed", BackupTemp,
     {"-e", "trace=link,linkat,fdatasync", "-e", "inject=link,linkat:error=EXDEV", "-e",
      "inject=fdatasync:error=EIO"},
     "Cant make user.bak", OldFile, EarlierBackup, EarlierOld, Absent, Absent},
    {"NewFileNotFlushed", NewTemp, {"-e", "trace=fdatasync", "-e", "inject=fdatasync:error=EIO"},
     "Disk Full", OldFile, EarlierBackup, EarlierOld, Absent, Absent},
    {"OldRecordsNotFlushed", OldTemp, {"-e", "trace=fdatasync", "-e", "inject=fdatasync:error=EIO"},
     "Disk Full", OldFile, EarlierBackup, EarlierOld, Absent, Absent},
    {"SwapCrossDevice", NewTemp,
     {"-e", "trace=rename,renameat,renameat2", "-e",
      "inject=rename,renameat,renameat2:error=EXDEV"},
     "Cant replace user.bbs", OldFile, EarlierBackup, EarlierOld, Absent, Absent},
    {"SwapIoError", NewTemp,
     {"-e", "trace=rename,renameat,renameat2", "-e", "inject=rename,renameat,renameat2:error=EIO"},
     "Cant replace user.bbs", OldFile, EarlierBackup, EarlierOld, Absent, Absent},
    // After the swap the purge stands; a name not taken keeps its new file
    // under the temporary name, and a backup not placed holds back the
    // old-records file too, so the previous pair stays together.
    {"BackupNotPlaced", BackupTemp,
     {"-e", "trace=rename,renameat,renameat2", "-e", "inject=rename,renameat,renameat2:error=EIO"},
     "Purged 2, cant make user.bak", PurgedFile, EarlierBackup, EarlierOld, OldFile,
     RemovedRecords},
    {"OldRecordsNotPlaced", OldTemp,
     {"-e", "trace=rename,renameat,renameat2", "-e", "inject=rename,renameat,renameat2:error=EIO"},
     "Purged 2, cant make user.old", PurgedFile, OldFile, EarlierOld, Absent, RemovedRecords},
    {"FolderNotFlushedAfterSwap", "", {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"},
     "Purged 2, not flushed", PurgedFile, OldFile, RemovedRecords, Absent, Absent},
    // The folder is flushed once the backup's link is made, before the
    // swap, as well as after it.
    {"FolderNotFlushedBeforeSwap", "", {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1"},
     "Purged 2, not flushed", PurgedFile, OldFile, RemovedRecords, Absent, Absent},
};

class PurgeFault : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " and ptrace to make the faults";
        ASSERT_FALSE(scratch.dir.empty());
    }

    std::string Path(const char* name) const { return scratch.Path(name); }

    std::string Expected(Content c) const {
        switch (c) {
            case OldFile: return Join(PurgeBoard());
            case PurgedFile: return Purged(PurgeBoard(), false);
            case RemovedRecords: return Purged(PurgeBoard(), true);
            case EarlierBackup: return "an older backup";
            case EarlierOld: return "older removed callers";
            case Absent: break;
        }
        return "";
    }

    void ExpectFile(const char* name, Content c) const {
        SCOPED_TRACE(name);
        bool exists = Exists(Path(name));
        if (c == Absent) {
            EXPECT_FALSE(exists) << name << " is left behind";
            return;
        }
        ASSERT_TRUE(exists) << name << " is missing";
        std::string got = ReadFileBytes(Path(name));
        std::string want = Expected(c);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << name << " differs from what it must hold";
    }

    Scratch scratch;
};

TEST_P(PurgeFault, SaysWhatHappenedAndKeepsTheFilesWhole) {
    const FaultCase& c = GetParam();
    // The board as a purge finds it, with what an earlier purge left.
    ASSERT_TRUE(WriteCallerFile(Path("user.bbs"), PurgeBoard()));
    WriteBytes(Path("user.bak"), Expected(EarlierBackup));
    WriteBytes(Path("user.old"), Expected(EarlierOld));
    WriteBytes(Path(NewTemp), "a temp file left by a purge stopped before its swap");

    std::string log = scratch.dir + ".strace";
    std::string target = *c.target ? Path(c.target) : scratch.dir;
    std::vector<std::string> args = {"-o", log, "-P", target};
    args.insert(args.end(), c.inject.begin(), c.inject.end());
    args.push_back(SYSOP_BINARY);
    args.push_back("user.bbs");
    PtySession session;
    // A sanitizer build's leak check refuses to run under a tracer.
    ASSERT_TRUE(PtyStart(&session, Strace, args, scratch.dir, {"ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_TRUE(PtyWaitForText(&session, "Command:", 0, TracedMillis))
        << ScreenText(session.screen);
    ASSERT_TRUE(PtyType(&session, "!"));
    ASSERT_TRUE(PtyWaitForText(&session, "(Y/N)", 0, TracedMillis)) << ScreenText(session.screen);
    std::string question = ScreenRow(session.screen, 0);
    ASSERT_TRUE(PtyType(&session, "y"));
    // The purge's message, whichever it is, stands once the prompt is back.
    ASSERT_TRUE(PtyWaitForText(&session, "Command:", 0, TracedMillis))
        << ScreenText(session.screen);
    std::string status = ScreenRow(session.screen, 1);
    ASSERT_TRUE(PtyType(&session, "q"));
    EXPECT_EQ(PtyWaitExit(&session, 5000), 0);
    std::string trace = ReadFileBytes(log);
    unlink(log.c_str());

    // A fault that never struck would make the row prove nothing.
    EXPECT_NE(trace.find("(INJECTED)"), std::string::npos) << "the fault was not met:\n" << trace;
    EXPECT_EQ(question.substr(0, 28), "Purge 2 of 6 recds? (Y/N)   ");
    EXPECT_EQ(status, StatusRow(c.status)) << ScreenText(session.screen);
    ExpectFile("user.bbs", c.user);
    ExpectFile("user.bak", c.backup);
    ExpectFile("user.old", c.old);
    ExpectFile(BackupTemp, c.backupTemp);
    ExpectFile(OldTemp, c.oldTemp);
    // Swapped in, or removed with the rest of a pass that failed.
    ExpectFile(NewTemp, Absent);
}

INSTANTIATE_TEST_SUITE_P(Purge, PurgeFault, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
