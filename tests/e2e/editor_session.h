// Starting the built editor under the pseudo-terminal and typing at it,
// shared by the end-to-end tests.
#ifndef SYSOP_TESTS_E2E_EDITOR_SESSION_H
#define SYSOP_TESTS_E2E_EDITOR_SESSION_H

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tests/harness/pty_runner.h"
#include "tests/harness/vterm_screen.h"

// Starts sysop in dir and waits for its first screen: the command prompt,
// or, for a start that shows something else or ends, the output to settle.
inline bool StartOn(PtySession* s, const std::string& dir,
                    const std::vector<std::string>& args = {}) {
    if (!PtyStart(s, SYSOP_BINARY, args, dir)) return false;
    if (PtyWaitForText(s, "Command:", 0, 3000)) return true;
    return PtySettle(s, 150);
}

// Types keys and waits for the screen to settle.
inline void Keys(PtySession* s, const std::string& keys) {
    ASSERT_TRUE(PtyType(s, keys));
    ASSERT_TRUE(PtySettle(s, 100));
}

// Types keys and waits for the text they bring on row (anywhere when row
// is negative), with a deadline.
inline void Keys(PtySession* s, const std::string& keys, const std::string& text, int row = -1) {
    ASSERT_TRUE(PtyType(s, keys));
    ASSERT_TRUE(PtyWaitForText(s, text, row)) << "no \"" << text << "\" on the screen:\n" << ScreenText(s->screen);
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
