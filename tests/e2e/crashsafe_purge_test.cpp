// A purge killed at each of its system calls in turn, with strace's fault
// injection making the crash points exact: every time, the user file is
// byte for byte the old file or the purged one; while it is the old one the
// previous user.bak and user.old are exactly as they were, and once it is
// the purged one the old file and the removed callers are whole under
// their own names or, until those are replaced, their temporary names.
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
protected:
    void SetUp() override {
        if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " for the crash points";
        ASSERT_FALSE(scratch.dir.empty());
        oldFile = Join(PurgeBoard());
        purgedFile = Purged(PurgeBoard(), false);
        removedFile = Purged(PurgeBoard(), true);
    }

    // The board as the purge finds it, with what an earlier purge left.
    // Each name is removed first: a kill between the link and the rename
    // leaves user.bbs and its backup as one file, which writing one name
    // would change under the other.
    void Prepare() {
        for (const char* name :
             {"user.bbs", "user.bak", "user.old", "user$$$$.$$$", "user$old.$$$", "user$bak.$$$"})
            unlink(scratch.Path(name).c_str());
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
        PtySettle(&session, 100, 3000);
        PtyType(&session, "!");
        PtySettle(&session, 100, 3000);
        PtyType(&session, "y");
        PtySettle(&session, 100, 3000);
        if (!session.slaveClosed) PtyType(&session, "q");
        return PtyWaitExit(&session, 5000);
    }

    std::string File(const char* name) { return ReadFileBytes(scratch.Path(name)); }
    bool Exists(const char* name) { return access(scratch.Path(name).c_str(), F_OK) == 0; }

    const std::string PreviousBackup = "an older backup";
    const std::string PreviousOld = "older removed callers";

    Scratch scratch;
    std::string oldFile, purgedFile, removedFile;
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

    std::map<std::string, std::pair<int, int>> calls = PurgeCalls(trace);
    ASSERT_GT(calls.count("rename") + calls.count("renameat") + calls.count("renameat2"), 0u)
        << "no rename seen in the purge:\n" << trace;
    int runs = 0, leftOld = 0, leftPurged = 0;
    for (const auto& [name, range] : calls) {
        for (int n = range.first; n <= range.second; ++n) {
            SCOPED_TRACE("killed on entry to " + name + " call " + std::to_string(n));
            int status = RunPurge({"-f", "-o", "/dev/null", "-e", "trace=" + name, "-e",
                                   "inject=" + name + ":signal=SIGKILL:when=" + std::to_string(n)});
            ++runs;
            EXPECT_EQ(status, Killed) << "the crash point was not met";
            std::string user = File("user.bbs"), backup = File("user.bak"), old = File("user.old");
            bool isOld = user == oldFile, isPurged = user == purgedFile;
            EXPECT_TRUE(isOld || isPurged) << "user.bbs holds " << user.size() << " bytes";
            if (isOld) {
                EXPECT_EQ(backup, PreviousBackup) << "the previous backup went before the swap";
                EXPECT_EQ(old, PreviousOld) << "the previous old-records file went before the swap";
            }
            if (isPurged) {
                // The backup takes its name first, then the old-records file.
                bool backupPlaced = backup == oldFile, oldPlaced = old == removedFile;
                EXPECT_TRUE(backupPlaced || (backup == PreviousBackup && File("user$bak.$$$") == oldFile))
                    << "no whole copy of the old file: user.bak " << backup.size() << " bytes";
                EXPECT_TRUE(oldPlaced || (old == PreviousOld && File("user$old.$$$") == removedFile))
                    << "the removed callers are in no file: user.old " << old.size() << " bytes";
                EXPECT_TRUE(backupPlaced || !oldPlaced) << "user.old replaced before user.bak";
            }
            leftOld += isOld;
            leftPurged += isPurged;
        }
    }
    // The kills must have fallen on both sides of the swap.
    EXPECT_GT(leftOld, 0);
    EXPECT_GT(leftPurged, 0);
    RecordProperty("crash_points", runs);
}

}  // namespace
