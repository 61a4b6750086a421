// The console layer: the exact bytes of cursor addressing, erase, the three
// output paths and formatting; keys, escape sequences, polling, flushing
// and the end of input; one write per flush; the fixed geometry.
#include "screen/terminal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

TEST_F(Terminal, ControlSequences) {
    struct Case {
        const char* label;
        int row, column;
        const char* bytes;
    } cases[] = {
        {"top left", 0, 0, "\x1b[1;1f"},
        {"bottom right", 23, 79, "\x1b[24;80f"},
        {"status line", 1, 10, "\x1b[2;11f"},
    };
    for (const Case& c : cases) {
        ClearConsoleOutput();
        MoveCursor(c.row, c.column);
        EXPECT_EQ(Out(), c.bytes) << c.label;
    }
    ClearConsoleOutput();
    EraseToEndOfLine();
    EXPECT_EQ(Out(), "\x1b[0K");
}

TEST_F(Terminal, PutCharSendsTheByteUnchanged) {
    const unsigned char bytes[] = {'A', '\n', '\r', 0xC1, 0x80, 0xFF, 0x00, 0x1B};
    for (unsigned char b : bytes) PutChar(b);
    EXPECT_EQ(Out(), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

TEST_F(Terminal, PutStringAddsCrBeforeLfAndClearsBitSeven) {
    struct Case {
        const char* label;
        const char* text;
        std::string bytes;
    } cases[] = {
        {"LF inside", "A\nB", "A\r\nB"},
        {"high byte", "x\xC1y", "xAy"},
        {"CR LF gets a second CR", "\r\n", "\r\r\n"},
        {"high LF is no LF", "\x8A", "\n"},  // masked after the LF test
        {"leading and trailing LF", "\nZ\n", "\r\nZ\r\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        ClearConsoleOutput();
        PutString(c.text);
        EXPECT_EQ(Out(), c.bytes) << c.label;
    }
}

TEST_F(Terminal, PrintFormattedFormats) {
    struct Case {
        const char* label;
        std::string bytes;
        void (*print)();
    } cases[] = {
        {"left-justified number", "7   ", [] { PrintFormatted("%-4u", 7u); }},
        {"right-justified name", std::string(15, ' ') + "Smith",
         [] { PrintFormatted("%20s", "Smith"); }},
        {"kilobytes", "   512K", [] { PrintFormatted("%6uK", 512u); }},
        {"value wider than the field", "123456K", [] { PrintFormatted("%6uK", 123456u); }},
        {"full unsigned range", "65535", [] { PrintFormatted("%u", 65535u); }},
        {"signed", "-2 to 10 words.\r\n", [] { PrintFormatted("%d to %d words.\r\n", -2, 10); }},
        {"left-justified text", "Ames" + std::string(32, ' '),
         [] { PrintFormatted("%-36s", "Ames"); }},
        {"money", "$12.", [] { PrintFormatted("$%u.", 12u); }},
        {"LF goes out alone", "a\nb", [] { PrintFormatted("a\nb"); }},
        {"bit 7 kept", "\xC1\xE9", [] { PrintFormatted("%s", "\xC1\xE9"); }},
        {"start-up error", "\rCant find x.bbs\r\n",
         [] { PrintFormatted("\rCant find %s\r\n", "x.bbs"); }},
    };
    for (const Case& c : cases) {
        ClearConsoleOutput();
        c.print();
        EXPECT_EQ(Out(), c.bytes) << c.label;
    }
}

TEST_F(Terminal, PrintFormattedStopsAt499Characters) {
    const std::string longText(700, 'w');
    PrintFormatted("%s", longText.c_str());
    EXPECT_EQ(Out(), std::string(499, 'w'));
}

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
    ScriptKeys(std::string("\x03q\r\xE9\x1a", 5));
    EXPECT_EQ(GetKey(), 3);  // Ctrl-C is a key like any other
    EXPECT_EQ(GetKey(), 'q');
    EXPECT_EQ(GetKey(), 13);
    EXPECT_EQ(GetKey(), 0xE9);
    EXPECT_EQ(GetKey(), 26);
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

TEST_F(Terminal, OutputLeavesInOneWriteBeforeEachRead) {
    MoveCursor(0, 0);
    EraseToEndOfLine();
    PutString("Command: ");
    PrintFormatted("%-4u", 1u);
    PutChar('+');
    EXPECT_EQ(ConsoleWriteCount(), 0);  // held until a read
    ScriptKeys("kl");
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ(ConsoleWriteCount(), 1);
    EXPECT_EQ(Out(), "\x1b[1;1f\x1b[0KCommand: 1   +");
    // Nothing new: nothing to write.
    EXPECT_EQ(GetKey(), 'l');
    EXPECT_EQ(ConsoleWriteCount(), 1);
    // A poll flushes as well.
    PutString("Wait");
    ScriptPause();
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(ConsoleWriteCount(), 2);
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
