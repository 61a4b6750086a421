// Esc in the middle of a long walk stops find, mark old and the walk to the
// next marked record soon after the key, and each ends as an Esc always
// ended it. strace slows every read of the file so a walk over 65535
// records lasts long enough to press Esc half-way. The keyboard is looked at
// without touching the terminal's file status flags, which it shares with
// the shell: they are the same after the editor ends, killed or not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"
#include "tools/callerfile.h"

namespace {

const unsigned Records = 65535;
const unsigned EscAfter = 12000;  // the walk's progress when Esc is pressed

// Sysops with no mark: mark old marks none of them and so writes nothing,
// no name matches the search, and no record is marked.
bool WriteLongFile(const std::string& path) {
    std::vector<UserRecord> callers;
    callers.reserve(Records);
    for (unsigned i = 1; i <= Records; ++i) {
        std::string name = "Caller " + std::to_string(i);
        callers.push_back(MakeCaller(name.c_str(), "Waco Tx", "01 Jan 20  10:00:00", Sysop));
    }
    return WriteCallerFile(path, callers);
}

// The text between the status line's leading blank and its dashes.
std::string Status(TermScreen* screen) {
    std::string row = ScreenRow(screen, 1);
    if (row.size() < 11) return "";
    size_t end = row.find(" -", 11);
    return row.substr(11, end == std::string::npos ? std::string::npos : end - 11);
}

// The number after the last '#' of the status line, or 0.
unsigned StatusNumber(TermScreen* screen) {
    std::string status = Status(screen);
    size_t hash = status.rfind('#');
    return hash == std::string::npos ? 0 : unsigned(std::strtoul(status.c_str() + hash + 1, nullptr, 10));
}

unsigned RecordShown(TermScreen* screen) {
    return unsigned(std::strtoul(ScreenRow(screen, 10).substr(16, 5).c_str(), nullptr, 10));
}

int MillisSince(std::chrono::steady_clock::time_point start) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count());
}

struct WalkCase {
    const char* name;
    const char* keys;      // start the walk
    const char* progress;  // its progress message up to the number
    // The message it ends on after an Esc with record `stopped` on the form.
    std::string (*endMessage)(unsigned stopped);
};

TEST(WalkEscape, StopsSoonAfterTheKeyAndEndsAsEscEnds) {
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " and ptrace to slow the reads";
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    ASSERT_TRUE(WriteLongFile(scratch.Path("user.bbs")));
    const std::string original = ReadFileBytes(scratch.Path("user.bbs"));

    const WalkCase cases[] = {
        {"find", "fnobody here\r", "Searching Recd #", [](unsigned) { return std::string("Cant Find It"); }},
        {"mark old", "o30\r", "Checking Recd #", [](unsigned) { return std::string("Marked 0 as deleted"); }},
        // The walk shows the message of the record before the one it stops on.
        {"next marked", "i", "Recd #", [](unsigned stopped) { return "Recd #" + std::to_string(stopped - 1); }},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession s;
        s.keepTerminal = true;
        // Each block of records read waits 20 ms: the whole walk takes seconds.
        std::vector<std::string> args = {"-o", "/dev/null", "-e", "trace=pread64", "-e",
                                         "inject=pread64:delay_enter=20000", SYSOP_BINARY};
        ASSERT_TRUE(PtyStart(&s, Strace, args, scratch.dir, {"ASAN_OPTIONS=detect_leaks=0"}));
        ASSERT_TRUE(PtyWaitForText(&s, "Command:", 0, TracedMillis)) << ScreenText(s.screen);
        ASSERT_EQ(RecordShown(s.screen), 1u) << ScreenText(s.screen);
        ASSERT_TRUE(PtyType(&s, c.keys));

        // Wait for the walk to pass EscAfter, then press Esc.
        unsigned seen = 0;
        PtyWaitUntil(
            &s,
            [&] {
                if (Status(s.screen).rfind(c.progress, 0) == 0) seen = StatusNumber(s.screen);
                return seen >= EscAfter;
            },
            20000);
        ASSERT_GE(seen, EscAfter) << "the walk never got that far: " << ScreenText(s.screen);
        ASSERT_LT(seen, Records / 2) << "the walk went too fast to press Esc half-way";
        ASSERT_TRUE(PtyType(&s, "\x1b"));
        auto pressed = std::chrono::steady_clock::now();

        // A walk draws no record on its way (none is marked), so the end is
        // the record it stopped on, with the command prompt back.
        ASSERT_TRUE(PtyWaitUntil(
            &s,
            [&] {
                return RecordShown(s.screen) != 1 &&
                       ScreenRow(s.screen, 0).compare(0, 9, "Command: ") == 0;
            },
            10000))
            << ScreenText(s.screen);
        int took = MillisSince(pressed);
        ASSERT_EQ(ScreenRow(s.screen, 0).substr(0, 10), "Command:  ") << ScreenText(s.screen);
        unsigned stopped = RecordShown(s.screen);
        EXPECT_LT(took, 1500) << "stopped " << took << " ms after the key";
        EXPECT_GT(stopped, seen);
        EXPECT_LT(stopped, Records / 2) << "ran on long after the key";
        EXPECT_EQ(Status(s.screen), c.endMessage(stopped)) << ScreenText(s.screen);
        std::string name = "Caller " + std::to_string(stopped) + " ";
        EXPECT_EQ(ScreenRow(s.screen, 13).substr(14, name.size()), name) << ScreenText(s.screen);

        ASSERT_TRUE(PtyType(&s, "q"));
        EXPECT_EQ(PtyWaitExit(&s, 10000), 0);
        EXPECT_EQ(fcntl(s.terminalFd, F_GETFL), s.terminalFlagsAtStart);
        EXPECT_TRUE(ReadFileBytes(scratch.Path("user.bbs")) == original) << "the file changed";
    }
}

struct Ending {
    const char* name;
    const char* keys;  // typed to end the run, or nullptr
    int signal;        // sent to end it, or 0
};

TEST(WalkEscape, TerminalFlagsAreKeptHoweverTheEditorEnds) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"),
                                {MakeCaller("Ann Able", "Reno Nv", "01 Jun 98  12:00:00"),
                                 MakeCaller("Ben Best", "Troy Ny", "01 Jun 98  12:00:00")}));
    const Ending endings[] = {
        {"quit", "q", 0},
        {"terminate", nullptr, SIGTERM},
        {"kill", nullptr, SIGKILL},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        PtySession s;
        s.keepTerminal = true;
        ASSERT_TRUE(StartOn(&s, scratch.dir));
        ASSERT_GE(s.terminalFlagsAtStart, 0);
        // A walk and a find, so the keyboard has been looked at during walks.
        // With none marked the walk goes round to record 1 again.
        Keys(&s, "i", " Recd #2 ", 1);
        Keys(&s, "fnobody\r", " Cant Find It ", 1);
        ASSERT_EQ(Status(s.screen), "Cant Find It") << ScreenText(s.screen);
        EXPECT_EQ(fcntl(s.terminalFd, F_GETFL), s.terminalFlagsAtStart) << "while it runs";
        if (e.keys) {
            ASSERT_TRUE(PtyType(&s, e.keys));
        }
        if (e.signal) {
            ASSERT_TRUE(PtyKill(&s, e.signal));
        }
        EXPECT_NE(PtyWaitExit(&s, 3000), kPtyTimedOut);
        EXPECT_EQ(fcntl(s.terminalFd, F_GETFL), s.terminalFlagsAtStart) << "after the end";
    }
}

}  // namespace
