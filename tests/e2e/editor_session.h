// Starting the built editor under the pseudo-terminal and typing at it,
// shared by the end-to-end tests.
#ifndef SYSOP_TESTS_E2E_EDITOR_SESSION_H
#define SYSOP_TESTS_E2E_EDITOR_SESSION_H

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/pty_runner.h"
#include "tests/harness/vterm_screen.h"

// How long a step of the editor may take under strace, which stops it at
// every system call it traces: a deadline for the waits of traced runs.
const int TracedMillis = 10000;

// Starts sysop in dir (its environment changed by env as PtyStart does) and
// waits for its first screen, which ends with the command prompt. False if
// it could not start, or ended or never asked for a command in time.
inline bool StartOn(PtySession* s, const std::string& dir,
                    const std::vector<std::string>& args = {},
                    const std::vector<std::string>& env = {}) {
    return PtyStart(s, SYSOP_BINARY, args, dir, env) && PtyWaitForText(s, "Command:", 0);
}

// Whether text is on row of the screen, or on any row when row is negative.
inline bool Shows(const PtySession& s, const std::string& text, int row = -1) {
    if (row >= 0) return ScreenRow(s.screen, row).find(text) != std::string::npos;
    return ScreenText(s.screen).find(text) != std::string::npos;
}

// Types keys and waits for the text they bring on row (anywhere when row
// is negative), with a deadline. Text already there would end the wait
// before the keys were dealt with, so that is a fault of the test.
inline void Keys(PtySession* s, const std::string& keys, const std::string& text, int row = -1) {
    ASSERT_FALSE(Shows(*s, text, row)) << "\"" << text << "\" is on the screen before the keys:\n"
                                       << ScreenText(s->screen);
    ASSERT_TRUE(PtyType(s, keys));
    ASSERT_TRUE(PtyWaitForText(s, text, row)) << "no \"" << text << "\" on the screen:\n"
                                               << ScreenText(s->screen);
}

// For keys typed at the command prompt (or in the caller list) that must
// change nothing on the screen, so there is no text to wait for: types
// Ctrl-L and waits for the whole screen it sends again, there and in the
// list alike. Keys are taken in order, so by then every
// key typed before has been dealt with and what it drew is on the screen.
// Ctrl-L is no command, so a second Q stays armed. A key that is no
// command throws away what was typed behind it, so Ctrl-L is typed again
// until its screen comes; a second redraw is as harmless as the first.
inline void KeysTaken(PtySession* s) {
    for (int tries = 0; tries < 50; ++tries) {
        size_t from = s->output.size();
        ASSERT_TRUE(PtyType(s, "\x0c"));
        if (PtyWaitForOutput(s, "\033[2J", from, 100)) return;
    }
    FAIL() << "no redraw after Ctrl-L:\n" << ScreenText(s->screen);
}

// The system call the process pid is in, as /proc tells it: its number
// while the process waits in one, or is held at one's entry by a tracer;
// -1 while it runs or when it cannot be told. For a wait on what a
// process does that shows nowhere else (a sleep between tries of a lock).
inline long CallBlockedIn(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    in >> call;
    return in ? call : -1;
}

// Waits, up to maxMillis, for the editor pid to wait for a record's lock:
// the only sleep it ever takes is between two tries of a lock another
// process holds.
inline bool WaitForLockWait(pid_t pid, int maxMillis = 5000) {
    for (int waited = 0; waited < maxMillis; ++waited) {
        long call = CallBlockedIn(pid);
        if (call == SYS_clock_nanosleep || call == SYS_nanosleep) return true;
        usleep(1000);
    }
    return false;
}

// The editor's keyboard modes: no echo, no line editing, no signal keys.
inline void ExpectRawModes(const PtySession& s) {
    struct termios modes;
    ASSERT_TRUE(s.masterFd >= 0 && tcgetattr(s.masterFd, &modes) == 0);
    EXPECT_EQ(modes.c_lflag & ECHO, 0u);
    EXPECT_EQ(modes.c_lflag & ICANON, 0u);
    EXPECT_EQ(modes.c_lflag & ISIG, 0u);
}

// The modes a fresh terminal starts with, which must be back after the run.
inline void ExpectCookedModes(const PtySession& s) {
    struct termios modes;
    ASSERT_TRUE(s.masterFd >= 0 && tcgetattr(s.masterFd, &modes) == 0);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ISIG, 0u);
    EXPECT_NE(modes.c_iflag & ICRNL, 0u);
    EXPECT_NE(modes.c_oflag & OPOST, 0u);
}

// The status line as it must read with text as the only message: the top
// border of the command box with " text " from column 10.
inline std::string StatusRow(const std::string& text) {
    std::string row = "+" + std::string(78, '-') + "+";
    row.replace(10, text.size() + 2, " " + text + " ");
    return row;
}

// n cells of the screen from row, col.
inline std::string Cells(const PtySession& s, int row, int col, size_t n) {
    return ScreenRow(s.screen, row).substr(col, n);
}

inline std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

#endif
