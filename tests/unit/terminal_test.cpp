// The key reader: keys, escape sequences, polling, flushing and the end of
// input; the screen sent once before each read; the console's events met
// on the way (a stop, a window too small for the form); formatting and the
// fixed geometry. What a send holds is the screen model's (its own tests).
#include "screen/terminal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/harness/vterm_screen.h"
#include "tests/support/controlbytes.h"
#include "tests/support/scripted_console.h"

namespace {

class Terminal : public ::testing::Test {
   protected:
    void SetUp() override {
        InitTerminalGeometry();
        ResetConsole();
    }
};

std::string Out() { return ConsoleOutput(); }

TEST_F(Terminal, FormatStringWritesTheCallersBuffer) {
    char buf[40];
    std::memset(buf, '#', sizeof buf);
    FormatString(buf, sizeof buf, "Recd #%u", 65535u);
    EXPECT_STREQ(buf, "Recd #65535");
    FormatString(buf, sizeof buf, "%u word(s)\r\n", 3u);
    EXPECT_STREQ(buf, "3 word(s)\r\n");
    // Cut to the room given, and still terminated.
    std::memset(buf, '#', sizeof buf);
    FormatString(buf, 8, "Marked %u as deleted", 12u);
    EXPECT_STREQ(buf, "Marked ");
    EXPECT_EQ(buf[8], '#');
    EXPECT_EQ(Out(), "");  // nothing reaches the screen
}

TEST_F(Terminal, GetKeyReadsOrdinaryKeys) {
    ScriptKeys(std::string("\x03q\r\xE9\x1c", 5));
    EXPECT_EQ(GetKey(), 3);  // Ctrl-C is a key like any other
    EXPECT_EQ(GetKey(), 'q');
    EXPECT_EQ(GetKey(), 13);
    EXPECT_EQ(GetKey(), 0xE9);
    EXPECT_EQ(GetKey(), 0x1c);
    EXPECT_FALSE(InputEnded);
    EXPECT_EQ(Out(), "");  // no echo
}

TEST_F(Terminal, EscapeKeysAndSequences) {
    struct Case {
        const char* label;
        std::string typed;       // in one burst
        std::vector<int> keys;   // what GetKey gives
    } cases[] = {
        {"cursor up", "\x1b[Az", {KeyUp, 'z'}},
        {"cursor down", "\x1b[Bz", {KeyDown, 'z'}},
        {"application up", "\x1bO" "Az", {KeyUp, 'z'}},
        {"application down", "\x1bO" "Bz", {KeyDown, 'z'}},
        {"page up", "\x1b[5~z", {KeyPageUp, 'z'}},
        {"page down", "\x1b[6~z", {KeyPageDown, 'z'}},
        {"home", "\x1b[H", {KeyHome}},
        {"end", "\x1b[F", {KeyEnd}},
        {"application home", "\x1bOH", {KeyHome}},
        {"application end", "\x1bOF", {KeyEnd}},
        {"home as 1~ and 7~", "\x1b[1~\x1b[7~", {KeyHome, KeyHome}},
        {"end as 4~ and 8~", "\x1b[4~\x1b[8~", {KeyEnd, KeyEnd}},
        {"cursor right", "\x1b[Cz", {0, 'z'}},
        {"F1", "\x1bOPz", {KeyF1, 'z'}},
        {"F1 as 11~", "\x1b[11~z", {KeyF1, 'z'}},
        {"F10", "\x1b[21~z", {KeyF10, 'z'}},
        {"shift-tab", "\x1b[Zz", {KeyBackTab, 'z'}},
        {"shift-tab with a modifier is none", "\x1b[1;5Zz", {0, 'z'}},
        {"function key 2", "\x1bOQz", {0, 'z'}},
        {"function key 5", "\x1b[15~z", {0, 'z'}},
        {"F11 is no F1", "\x1b[23~z", {0, 'z'}},
        {"ctrl-up is no up", "\x1b[1;5Az", {0, 'z'}},
        {"insert", "\x1b[2~z", {0, 'z'}},
        {"long parameters", "\x1b[1111111111111~z", {0, 'z'}},
        {"two sequences in a row", "\x1b[B\x1b[Dz", {KeyDown, 0, 'z'}},
        {"sequence cut short by Enter", "\x1b[1\rz", {0, '\r', 'z'}},
        {"Alt-d", "\x1b" "dz", {0, 'z'}},
        {"Alt-!", "\x1b!z", {0, 'z'}},
        {"Alt-Enter", "\x1b\rz", {0, 'z'}},
        {"Alt-Esc", "\x1b\x1bz", {0, 'z'}},
        {"Alt with cursor up", "\x1b\x1b[Az", {0, 'z'}},
        {"Alt with application up", "\x1b\x1bO" "Az", {0, 'z'}},
        {"three Escs", "\x1b\x1b\x1b[Az", {0, KeyUp, 'z'}},
    };
    for (const Case& c : cases) {
        ResetConsole();
        ScriptKeys(c.typed);
        std::vector<int> got;
        for (size_t i = 0; i < c.keys.size(); ++i) got.push_back(GetKey());
        EXPECT_EQ(got, c.keys) << c.label;
        EXPECT_EQ(KeysLeft(), 0u) << c.label;
        EXPECT_FALSE(InputEnded) << c.label;
    }
}

TEST_F(Terminal, LoneEscNeedsAPause) {
    ScriptKeys("\x1b");
    ScriptPause();
    ScriptKeys("[A");  // typed later: not part of a sequence
    EXPECT_EQ(GetKey(), KeyEscape);
    EXPECT_EQ(GetKey(), '[');
    EXPECT_EQ(GetKey(), 'A');
    // Esc as the very last key is still Esc; then the input has ended.
    ScriptKeys("\x1b");
    EXPECT_EQ(GetKey(), KeyEscape);
    EXPECT_EQ(GetKey(), 0);
    EXPECT_TRUE(InputEnded);
}

TEST_F(Terminal, PollKeyNeverWaits) {
    ScriptPause();  // nothing typed yet
    ScriptKeys("k");
    EXPECT_EQ(PollKey(), 0);
    EXPECT_FALSE(InputEnded);
    EXPECT_EQ(GetKey(), 'k');

    // Waiting keys are taken one by one; a NUL key reads as no key.
    ResetConsole();
    ScriptKeys(std::string("a\0b", 3));
    EXPECT_EQ(PollKey(), 'a');
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(PollKey(), 'b');

    // Esc stops a walk; a cursor key is swallowed whole and does not.
    ResetConsole();
    ScriptKeys("\x1b[C\x1b");
    ScriptPause();
    ScriptKeys("x");
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(PollKey(), KeyEscape);
    EXPECT_EQ(GetKey(), 'x');
}

// A window change is kept for the command prompt: keys read meanwhile are
// not disturbed, and many changes make one redraw.
TEST_F(Terminal, RedrawWaitsForTheCommandPrompt) {
    ScriptKeys("a");
    ScriptRedraw();
    ScriptRedraw();
    ScriptKeys("b");
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_EQ(GetKey(), 'b');
    EXPECT_EQ(GetCommandKey(), KeyRedraw);
    ScriptKeys("c");
    EXPECT_EQ(GetCommandKey(), 'c');

    // Met by a poll during a walk.
    ResetConsole();
    ScriptRedraw();
    ScriptKeys("d");
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(GetCommandKey(), KeyRedraw);
    EXPECT_EQ(GetCommandKey(), 'd');

    // Met while the command prompt waits.
    ResetConsole();
    ScriptKeys("e");
    ScriptRedraw();
    ScriptKeys("f");
    EXPECT_EQ(GetCommandKey(), 'e');
    EXPECT_EQ(GetCommandKey(), KeyRedraw);
    EXPECT_EQ(GetCommandKey(), 'f');
    EXPECT_FALSE(InputEnded);

    // Met while the idle prompt waits a while for a key: the wait ends.
    ResetConsole();
    ScriptRedraw();
    ScriptKeys("g");
    EXPECT_TRUE(WaitForKey(1000));
    EXPECT_EQ(GetCommandKey(), KeyRedraw);
    EXPECT_EQ(GetCommandKey(), 'g');
}

TEST_F(Terminal, FlushKeysDiscardsOnlyWhatWasTypedAhead) {
    ScriptKeys("abc");
    ScriptKeys("d");  // typed after the flush
    FlushKeys();
    EXPECT_EQ(PollKey(), 0);
    EXPECT_FALSE(InputEnded);
    EXPECT_EQ(GetKey(), 'd');

    // Sequences, and the key read ahead behind a sequence cut short, go too.
    ResetConsole();
    ScriptKeys("\x1b[1q\x1b[Axy");
    ScriptKeys("z");
    EXPECT_EQ(GetKey(), 0);  // 'q' is read ahead
    FlushKeys();
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(GetKey(), 'z');
}

TEST_F(Terminal, EndOfInputIsReported) {
    ScriptKeys("a");
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_FALSE(InputEnded);
    EXPECT_EQ(GetKey(), 0);
    EXPECT_TRUE(InputEnded);
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(PollKey(), 0);
    FlushKeys();
    EXPECT_TRUE(InputEnded);

    // A flush that runs into the end of input reports it too.
    ResetConsole();
    ScriptKeys("abc");
    FlushKeys();
    EXPECT_EQ(GetKey(), 0);
    EXPECT_TRUE(InputEnded);
}

TEST_F(Terminal, ScreenLeavesInOneWriteBeforeEachRead) {
    MoveCursor(0, 0);
    EraseToEndOfLine();
    PutString("Command: ");
    PrintFormatted("%-4u", 1u);
    PutChar('+');
    ScriptKeys("kl");
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ(ConsoleWriteCount(), 1);
    EXPECT_EQ(Out(), "Command: 1   +");
    // Nothing new: nothing to write.
    EXPECT_EQ(GetKey(), 'l');
    EXPECT_EQ(ConsoleWriteCount(), 1);
    // A poll sends as well.
    PutString("Wait");
    ScriptPause();
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(ConsoleWriteCount(), 2);
}

// Ctrl-Z is no key: the editor stops as on a stop signal and, continued,
// sends the whole screen again, wherever it was reading.
TEST_F(Terminal, CtrlZStopsAndTheWholeScreenComesBack) {
    struct Case {
        const char* label;
        int (*read)();
    } cases[] = {
        {"waiting for a key", [] { return GetKey(); }},
        {"at the command prompt", [] { return GetCommandKey(); }},
        {"polling", [] { return PollKey(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetConsole();
        MoveCursor(3, 3);
        PutString("kept");
        ScriptKeys("a\x1a" "b");
        EXPECT_EQ(GetKey(), 'a');
        size_t before = Out().size();
        EXPECT_EQ(c.read(), 'b');
        EXPECT_EQ(SuspendCount(), 1);
        std::string after = Out().substr(before);
        EXPECT_NE(after.find("\033[2J"), std::string::npos) << "sent whole";
        EXPECT_NE(after.find("kept"), std::string::npos);
    }
}

// A window too small for the form is cleared to say so and no key is read
// until it fits again, when the whole screen comes back.
TEST_F(Terminal, WindowTooSmallReadsNoKeyUntilItFits) {
    MoveCursor(3, 3);
    PutString("form");
    ScriptKeys("a");
    ScriptResize(20, 60);
    ScriptKeys("xy");
    ScriptResize(24, 70);
    ScriptKeys("z");
    ScriptResize(30, 100);
    ScriptKeys("b");
    EXPECT_EQ(GetKey(), 'a');
    size_t before = Out().size();
    EXPECT_EQ(GetKey(), 'b');
    std::string between = Out().substr(before);
    size_t first = between.find("the terminal is 60x20; the form needs 80x24");
    size_t second = between.find("the terminal is 70x24; the form needs 80x24");
    size_t back = between.find("form", second + 10);
    ASSERT_NE(first, std::string::npos) << between;
    ASSERT_NE(second, std::string::npos) << between;
    ASSERT_NE(back, std::string::npos) << between;
    EXPECT_LT(first, second);
    EXPECT_NE(between.find("\033[2J", second), std::string::npos) << "sent whole";
    EXPECT_EQ(StrayControlByte(between), "");
    // The screen came back as it was drawn.
    TermScreen* screen = NewScreen();
    FeedScreen(screen, between.substr(between.rfind("\033[2J")));
    EXPECT_EQ(ScreenRow(screen, 3).substr(3, 4), "form");
    FreeScreen(screen);

    // A window change that leaves it fitting is kept for the command prompt.
    ResetConsole();
    ScriptResize(24, 80);
    ScriptKeys("c");
    EXPECT_EQ(GetKey(), 'c');
    EXPECT_EQ(GetCommandKey(), KeyRedraw);
}

TEST_F(Terminal, GeometryIsFixed) {
    std::memset(&TerminalGeometry, 0x55, sizeof TerminalGeometry);
    InitTerminalGeometry();
    EXPECT_EQ(TerminalGeometry.Lines, 24);
    EXPECT_EQ(TerminalGeometry.Columns, 80);
    EXPECT_EQ(TerminalGeometry.BottomRow, 23);
    const char boxes[] = {TerminalGeometry.TopLeft,    TerminalGeometry.TopRight,
                          TerminalGeometry.BottomLeft, TerminalGeometry.BottomRight,
                          TerminalGeometry.Vertical,   TerminalGeometry.Horizontal};
    EXPECT_EQ(std::string(boxes, 6), "++++|-");
}

}  // namespace
