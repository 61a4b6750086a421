// A purge killed at each of its system calls in turn, with strace's fault
// injection making the crash points exact, and then the editor started
// again on what the kill left and told to purge once more. Every time: the
// user file is byte for byte the old file or the purged one; once the
// editor has opened it again (which finishes what a purge stopped after
// its swap left), the files are exactly those before the purge or those
// after it; and after the second purge every caller is in the user file or
// the old-records file and the old file is whole as the backup. The same
// holds for a purge that gives up (its swap refused) and is killed while it
// removes its temporaries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tools/callerfile.h"

namespace {

const int Killed = 128 + 9;

class CrashSafePurge : public ::testing::Test {
public:
    void SetUp() override {
        if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " for the crash points";
        ASSERT_FALSE(scratch.dir.empty());
        oldFile = Join(PurgeBoard());
        purgedFile = Purged(PurgeBoard(), false);
        removedFile = Purged(PurgeBoard(), true);
        MakeJournal();
    }

    // The journal every run starts from, made once by a purge of the
    // editor's own: a journal in use, as a board's is, and not one made in
    // the purge, whose many calls would each be one more run here without
    // saying anything about the callers' files.
    void MakeJournal() {
        Prepare();
        PtySession session;
        ASSERT_TRUE(PtyStart(&session, SYSOP_BINARY, {"user.bbs"}, scratch.dir));
        ASSERT_TRUE(PtyWaitForText(&session, "Command:", 0)) << ScreenText(session.screen);
        ASSERT_TRUE(PtyType(&session, "!"));
        ASSERT_TRUE(PtyWaitForText(&session, "(Y/N)", 0)) << ScreenText(session.screen);
        ASSERT_TRUE(PtyType(&session, "y"));
        ASSERT_TRUE(PtyWaitForText(&session, "Purged", 1)) << ScreenText(session.screen);
        ASSERT_TRUE(PtyType(&session, "q"));
        ASSERT_EQ(PtyWaitExit(&session), 0);
        journal = File("user.jnl");
        ASSERT_FALSE(journal.empty());
        ASSERT_FALSE(Exists("user.jnl-wal")) << "the journal was left with a log to fold in";
    }

    // The board as the purge finds it, with what an earlier purge left and
    // the journal made once. Each name is removed first: a kill between
    // the link and the rename leaves user.bbs and its backup as one file,
    // which writing one name would change under the other. A killed run's
    // log goes with its journal, so every run makes the same system calls.
    void Prepare() {
        for (const char* name : {"user.bbs", "user.bak", "user.old", "user$$$$.$$$", "user$old.$$$", "user$bak.$$$",
                                 "user.jnl", "user.jnl-wal", "user.jnl-shm", "user.jnl-journal"})
            unlink(scratch.Path(name).c_str());
        if (!journal.empty()) WriteBytes(scratch.Path("user.jnl"), journal);
        WriteBytes(scratch.Path("user.bbs"), oldFile);
        WriteBytes(scratch.Path("user.bak"), PreviousBackup);
        WriteBytes(scratch.Path("user.old"), PreviousOld);
        WriteBytes(scratch.Path("user$$$$.$$$"), "a temp file left by a failed purge");
        WriteBytes(scratch.Path("user$old.$$$"), "an old-records temp left by a failed purge");
        WriteBytes(scratch.Path("user$bak.$$$"), "a backup temp left by a failed purge");
    }

    // Runs the editor under strace with straceArgs, types "!" once the form
    // is up and "y" to its question, then "q" if it still runs. The exit
    // status, as the harness gives it.
    int RunPurge(const std::vector<std::string>& straceArgs) {
        Prepare();
        std::vector<std::string> args = straceArgs;
        args.push_back(SYSOP_BINARY);
        args.push_back("user.bbs");
        PtySession session;
        // A sanitizer build's leak check refuses to run under a tracer and
        // would turn a clean quit into a failure.
        if (!PtyStart(&session, Strace, args, scratch.dir, {"ASAN_OPTIONS=detect_leaks=0"}))
            return -2;
        PtyWaitForText(&session, "Command:", 0);
        PtyType(&session, "!");
        PtyWaitForText(&session, "(Y/N)", 0);
        PtyType(&session, "y");
        // Killed, the program ends before its answer; a purge that gives up
        // says why on the status line.
        PtyWaitForText(&session, "Command:", 0, 5000);
        if (!session.slaveClosed) PtyType(&session, "q");
        return PtyWaitExit(&session, 5000);
    }

    // Starts the editor on what a killed purge left, checks the files it
    // finds once it has opened the user file, then purges once more.
    void PurgeAgain() {
        PtySession session;
        ASSERT_TRUE(PtyStart(&session, SYSOP_BINARY, {"user.bbs"}, scratch.dir));
        ASSERT_TRUE(PtyWaitForText(&session, "Command:", 0)) << ScreenText(session.screen);
        std::string user = File("user.bbs"), backup = File("user.bak"), old = File("user.old");
        bool before = user == oldFile && backup == PreviousBackup && old == PreviousOld;
        bool after = user == purgedFile && backup == oldFile && old == removedFile;
        EXPECT_TRUE(before || after) << "once opened again the files are neither those before the purge nor "
                                        "those after it: user.bbs "
                                     << user.size() << " bytes, user.bak " << backup.size() << ", user.old "
                                     << old.size();
        ASSERT_TRUE(PtyType(&session, "!"));
        if (user == oldFile) {
            ASSERT_TRUE(PtyWaitForText(&session, "(Y/N)", 0)) << ScreenText(session.screen);
            ASSERT_TRUE(PtyType(&session, "y"));
            EXPECT_TRUE(PtyWaitForText(&session, "Purged 2 recds", 1)) << ScreenText(session.screen);
        } else {
            EXPECT_TRUE(PtyWaitForText(&session, "Nothing to purge", 1)) << ScreenText(session.screen);
        }
        ASSERT_TRUE(PtyType(&session, "q"));
        EXPECT_EQ(PtyWaitExit(&session), 0);
        // No caller lost: each record of the old file is in the user file or
        // the old-records file, and the old file is whole as the backup.
        std::string now = File("user.bbs") + File("user.old");
        for (const UserRecord& r : PurgeBoard())
            EXPECT_NE(now.find(r.Name), std::string::npos) << r.Name << " is in neither file";
        EXPECT_TRUE(File("user.bbs") == purgedFile) << "user.bbs is not the purged file";
        EXPECT_TRUE(File("user.old") == removedFile) << "user.old does not hold the removed callers";
        EXPECT_TRUE(File("user.bak") == oldFile) << "the old file is not whole as user.bak";
        for (const char* temp : {"user$$$$.$$$", "user$old.$$$", "user$bak.$$$"})
            EXPECT_FALSE(Exists(temp)) << temp << " is left after the second purge";
    }

    std::string File(const char* name) { return ReadFileBytes(scratch.Path(name)); }
    bool Exists(const char* name) { return access(scratch.Path(name).c_str(), F_OK) == 0; }

    const std::string PreviousBackup = "an older backup";
    const std::string PreviousOld = "older removed callers";

    Scratch scratch;
    std::string oldFile, purgedFile, removedFile, journal;
};

// Each system call of the purge by name, and the invocation numbers (from
// the start of the process) that fall inside the purge: from the read of
// the "y" that answers its question to the next wait for a key.
std::map<std::string, std::pair<int, int>> PurgeCalls(const std::string& log) {
    std::map<std::string, int> before, within;
    std::istringstream lines(log);
    std::string line;
    int phase = 0;  // 0 before the purge, 1 in it, 2 after
    while (std::getline(lines, line)) {
        // "pid  name(arguments) = result"; the pid is padded with blanks.
        size_t start = line.find_first_not_of("0123456789");
        if (start == std::string::npos) continue;
        start = line.find_first_not_of(' ', start);
        if (start == std::string::npos) continue;
        std::string call = line.substr(start);
        size_t paren = call.find('(');
        if (call.compare(0, 3, "---") == 0 || call.compare(0, 3, "+++") == 0 || paren == std::string::npos)
            continue;
        std::string name = call.substr(0, paren);
        if (phase == 1 && name == "poll") phase = 2;
        if (phase == 0) ++before[name];
        if (phase == 1) ++within[name];
        if (phase == 0 && call.compare(0, 13, "read(0, \"y\", ") == 0) phase = 1;
    }
    std::map<std::string, std::pair<int, int>> calls;
    for (const auto& [name, n] : within) calls[name] = {before[name] + 1, before[name] + n};
    return calls;
}

// Kills the purge, run under strace with fault (extra options making a
// fault, or none), at every call of each name in the purge except those of
// spare, and checks what each kill leaves and what a second purge makes of
// it. The kills that left the old file and those that left the purged one.
std::pair<int, int> KillAtEveryCall(CrashSafePurge* test, const std::vector<std::string>& fault,
                                    const std::string& spare) {
    std::string log = test->scratch.dir + ".log";
    std::vector<std::string> traced = {"-f", "-o", log};
    traced.insert(traced.end(), fault.begin(), fault.end());
    test->RunPurge(traced);
    std::string trace = ReadFileBytes(log);
    std::remove(log.c_str());
    std::map<std::string, std::pair<int, int>> calls = PurgeCalls(trace);
    EXPECT_GT(calls.count("rename") + calls.count("renameat") + calls.count("renameat2"), 0u)
        << "no rename seen in the purge:\n" << trace;
    int leftOld = 0, leftPurged = 0;
    for (const auto& [name, range] : calls) {
        if (name == spare) continue;
        for (int n = range.first; n <= range.second; ++n) {
            SCOPED_TRACE("killed on entry to " + name + " call " + std::to_string(n));
            std::vector<std::string> args = {"-f", "-o", "/dev/null", "-e", "inject=" + name +
                                             ":signal=SIGKILL:when=" + std::to_string(n)};
            args.insert(args.end(), fault.begin(), fault.end());
            int status = test->RunPurge(args);
            EXPECT_EQ(status, Killed) << "the crash point was not met";
            std::string user = test->File("user.bbs"), backup = test->File("user.bak"),
                        old = test->File("user.old");
            bool isOld = user == test->oldFile, isPurged = user == test->purgedFile;
            EXPECT_TRUE(isOld || isPurged) << "user.bbs holds " << user.size() << " bytes";
            if (isOld) {
                EXPECT_EQ(backup, test->PreviousBackup) << "the previous backup went before the swap";
                EXPECT_EQ(old, test->PreviousOld) << "the previous old-records file went before the swap";
            }
            if (isPurged) {
                // The backup takes its name first, then the old-records file.
                bool backupPlaced = backup == test->oldFile, oldPlaced = old == test->removedFile;
                EXPECT_TRUE(backupPlaced ||
                            (backup == test->PreviousBackup && test->File("user$bak.$$$") == test->oldFile))
                    << "no whole copy of the old file: user.bak " << backup.size() << " bytes";
                EXPECT_TRUE(oldPlaced ||
                            (old == test->PreviousOld && test->File("user$old.$$$") == test->removedFile))
                    << "the removed callers are in no file: user.old " << old.size() << " bytes";
                EXPECT_TRUE(backupPlaced || !oldPlaced) << "user.old replaced before user.bak";
            }
            test->PurgeAgain();
            leftOld += isOld;
            leftPurged += isPurged;
        }
    }
    return {leftOld, leftPurged};
}

TEST_F(CrashSafePurge, KilledAtEverySystemCallLosesNothing) {
    // A run without a fault, traced in full, finds the purge's calls.
    std::string log = scratch.dir + ".log";
    int status = RunPurge({"-f", "-o", log});
    std::string trace = ReadFileBytes(log);
    std::remove(log.c_str());
    if (trace.find("read(0, \"y\"") == std::string::npos)
        GTEST_SKIP() << "strace could not trace the editor here (ptrace refused?)";
    ASSERT_EQ(status, 0);
    ASSERT_EQ(File("user.bbs"), purgedFile);
    ASSERT_EQ(File("user.old"), removedFile);
    ASSERT_EQ(File("user.bak"), oldFile);
    for (const char* temp : {"user$$$$.$$$", "user$old.$$$", "user$bak.$$$"})
        EXPECT_FALSE(Exists(temp)) << temp << " is left";

    auto [leftOld, leftPurged] = KillAtEveryCall(this, {}, "");
    // The kills must have fallen on both sides of the swap.
    EXPECT_GT(leftOld, 0);
    EXPECT_GT(leftPurged, 0);
}

TEST_F(CrashSafePurge, KilledWhileGivingUpLosesNothing) {
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace;
    // The swap refused: the purge removes its temporaries and says so; a
    // kill at any step of that leaves the old file and the previous pair.
    auto [leftOld, leftPurged] =
        KillAtEveryCall(this, {"-e", "inject=rename,renameat,renameat2:error=EIO"}, "rename");
    EXPECT_GT(leftOld, 0);
    EXPECT_EQ(leftPurged, 0);
}

}  // namespace
