// The screen model: what it sends makes a terminal show what was drawn, as
// the same bytes sent straight would, whatever the terminal showed before;
// only what changed goes out, in one write, with blanks at a row's end as
// one erase; reverse video, UTF-8 characters, bells, a held screen and a
// whole send; and a long random run through the command loop.
#include "screen/screenmodel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "screen/charset.h"
#include "screen/terminal.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/controlbytes.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tools/callerfile.h"

namespace {

class ScreenModel : public ::testing::Test {
protected:
    void SetUp() override {
        InitTerminalGeometry();
        TerminalUtf8 = false;
        ResetConsole();
    }
    void TearDown() override { TerminalUtf8 = false; }
    // Everything sent so far, on a fresh terminal.
    static std::string Shown(bool utf8 = false) {
        TermScreen* screen = utf8 ? NewUtf8Screen() : NewScreen();
        FeedScreen(screen, ConsoleOutput());
        std::string text = Describe(screen);
        FreeScreen(screen);
        return text;
    }
    // A terminal's screen and cursor after bytes sent straight to it.
    static std::string Straight(const std::string& bytes) {
        TermScreen* screen = NewScreen();
        FeedScreen(screen, bytes);
        std::string text = Describe(screen);
        FreeScreen(screen);
        return text;
    }
    static std::string Describe(const TermScreen* screen) {
        ScreenPos cursor = ScreenCursor(screen);
        return ScreenText(screen) + "\ncursor " + std::to_string(cursor.row) + "," +
               std::to_string(cursor.col);
    }
    // What a send now adds to the output.
    static std::string SentNow() {
        size_t before = ConsoleBytesSent();
        SendScreen();
        return ConsoleOutput().substr(before);
    }
};

// A screen full of other text, and the bytes that show it.
void DrawBusy() {
    for (int row = 0; row < 24; ++row) {
        MoveCursor(row, 0);
        for (int column = 0; column < 79; ++column) PutChar((unsigned char)('a' + (row + column) % 26));
    }
}
std::string BusyBytes() {
    std::string bytes;
    for (int row = 0; row < 24; ++row) {
        bytes += "\033[" + std::to_string(row + 1) + ";1f";
        for (int column = 0; column < 79; ++column) bytes += char('a' + (row + column) % 26);
    }
    return bytes;
}

TEST_F(ScreenModel, ShowsWhatTheSameBytesShowSentStraight) {
    struct Case {
        const char* label;
        std::function<void()> draw;
        std::string bytes;  // the same, sent straight
    } cases[] = {
        {"addressed text", [] { MoveCursor(5, 10); PutString("hello"); }, "\033[6;11fhello"},
        {"line feed in a string", [] { PutString("A\nB"); }, "A\r\nB"},
        {"bit 7 of a string cleared", [] { PutString("x\xC1y"); }, "xAy"},
        {"byte from 128 kept", [] { PutChar(0xC1); PutChar(0xFF); }, "\xC1\xFF"},
        {"last column waits to wrap", [] { MoveCursor(3, 78); PutString("abc"); }, "\033[4;79fabc"},
        {"cursor left in the last column", [] { MoveCursor(3, 78); PutString("ab"); },
         "\033[4;79fab"},
        {"line feed on the bottom row scrolls",
         [] { PutString("top"); MoveCursor(23, 0); PutString("bottom\nnew"); },
         "top\033[24;1fbottom\r\nnew"},
        {"wrap on the bottom row scrolls",
         [] { PutString("top"); MoveCursor(23, 79); PutString("xy"); }, "top\033[24;80fxy"},
        {"backspace and overwrite", [] { PutString("abc"); PutChar(8); PutChar(8); PutChar('X'); },
         "abc\b\bX"},
        {"backspace at the left edge", [] { PutChar(8); PutChar('Y'); }, "\bY"},
        {"carriage return", [] { PutString("abcdef\rXY"); }, "abcdef\rXY"},
        {"tab", [] { MoveCursor(2, 0); PutString("a\tb"); }, "\033[3;1fa\tb"},
        {"erase to the end of the line",
         [] { PutString("abcdefghij"); MoveCursor(0, 4); EraseToEndOfLine(); PutChar('Z'); },
         "abcdefghij\033[1;5f\033[0KZ"},
        {"clear screen", [] { MoveCursor(9, 9); PutString("gone"); ClearScreen(); PutString("x"); },
         "\033[10;10fgone\033[1;1f\033[2Jx"},
        {"formatted", [] { PrintFormatted("%-4u|%6uK|%20s", 7u, 512u, "Smith"); },
         "7   |   512K|               Smith"},
        {"formatted text stops at 499 bytes", [] { PrintFormatted("%s", std::string(700, 'w').c_str()); },
         std::string(499, 'w')},
        {"cursor kept on the screen", [] { MoveCursor(30, 100); PutChar('x'); MoveCursor(-3, -3); },
         "\033[24;80fx\033[1;1f"},
        {"bell draws nothing", [] { PutString("a"); PutChar(7); PutString("b"); }, "a\ab"},
        // A control byte that would steer the terminal is never sent.
        {"other control bytes draw nothing", [] { PutString("a"); PutChar(27); PutChar(1); PutString("b"); },
         "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResetConsole();
        c.draw();
        SendScreen();
        EXPECT_EQ(Shown(), Straight(c.bytes)) << "on a blank terminal";
        EXPECT_EQ(StrayControlByte(ConsoleOutput()), "");
        // Over a screen full of text, only what differs is sent.
        ResetConsole();
        DrawBusy();
        SendScreen();
        c.draw();
        SendScreen();
        EXPECT_EQ(Shown(), Straight(BusyBytes() + c.bytes)) << "over a full screen";
    }
}

TEST_F(ScreenModel, SendsOnlyTheCellsThatChanged) {
    MoveCursor(10, 16);
    PutString("1   ");
    MoveCursor(0, 0);
    PutString("Command: ");
    SendScreen();
    // Drawn again as it is: nothing to send.
    MoveCursor(10, 16);
    PutString("1   ");
    MoveCursor(0, 0);
    PutString("Command: ");
    int writes = ConsoleWriteCount();
    EXPECT_EQ(SentNow(), "");
    EXPECT_EQ(ConsoleWriteCount(), writes);
    // One cell changed: a move to it, the cell, and the cursor back.
    MoveCursor(10, 16);
    PutString("2   ");
    MoveCursor(0, 9);
    EXPECT_EQ(SentNow(), "\033[11;17f2\033[1;10f");
    EXPECT_EQ(ConsoleWriteCount(), writes + 1);
    // Cells changed a little apart go in one run when that is shorter than
    // a move over the ones between; further apart, a move right.
    MoveCursor(5, 0);
    PutString("abcdefghijklmnopqrstuvwxyz");
    SendScreen();
    MoveCursor(5, 0);
    PutString("Xbc");
    MoveCursor(5, 4);
    PutString("Y");
    MoveCursor(5, 20);
    PutString("Z");
    MoveCursor(0, 9);
    EXPECT_EQ(SentNow(), "\rXbcdY\033[15CZ\033[1;10f");
}

TEST_F(ScreenModel, BlanksAtTheEndOfARowGoAsOneErase) {
    MoveCursor(3, 0);
    PutString("a line of some thirty letters.");
    MoveCursor(4, 0);
    PutString("abc");
    SendScreen();
    MoveCursor(3, 5);
    EraseToEndOfLine();
    MoveCursor(4, 1);
    EraseToEndOfLine();
    MoveCursor(0, 0);
    std::string sent = SentNow();
    EXPECT_EQ(sent, "\033[4;6f\033[0K\033[5;2f  \033[1;1f");
    EXPECT_EQ(Shown(), Straight("\033[4;1fa lin\033[5;1fa\033[1;1f"));
}

TEST_F(ScreenModel, ReverseVideoCellsAndErasedCellsArePlain) {
    MoveCursor(2, 0);
    PutString("plain ");
    SetReverse(true);
    PutString("marked");
    MoveCursor(3, 0);
    PutString("xyz");
    MoveCursor(3, 1);
    EraseToEndOfLine();
    SetReverse(false);
    PutString("!");
    SendScreen();
    TermScreen* screen = NewScreen();
    FeedScreen(screen, ConsoleOutput());
    EXPECT_EQ(ScreenRow(screen, 2).substr(0, 13), "plain marked ");
    for (int column = 0; column < 13; ++column)
        EXPECT_EQ(ScreenReverse(screen, 2, column), column >= 6 && column < 12) << column;
    EXPECT_TRUE(ScreenReverse(screen, 3, 0));
    EXPECT_FALSE(ScreenReverse(screen, 3, 1));  // the "!" came after reverse ended
    EXPECT_FALSE(ScreenReverse(screen, 3, 2));
    FreeScreen(screen);
    // A send ends in normal video, for whatever writes to the terminal next.
    const std::string& out = ConsoleOutput();
    EXPECT_LT(out.rfind("\033[7m"), out.rfind("\033[m"));
    // The same cell in the other video is a change.
    MoveCursor(2, 0);
    SetReverse(true);
    PutString("p");
    SetReverse(false);
    EXPECT_EQ(SentNow().find("\033[7mp\033[m"), 0u + std::string("\033[3;1f").size());
}

TEST_F(ScreenModel, Utf8CharacterTakesOneCell) {
    TerminalUtf8 = true;
    MoveCursor(1, 0);
    PutTextByte(0x82);  // é
    PutTextByte('x');
    PutTextByte(0x94);  // ö
    SendScreen();
    TermScreen* screen = NewUtf8Screen();
    FeedScreen(screen, ConsoleOutput());
    EXPECT_EQ(ScreenRowUtf8(screen, 1).substr(0, 6), "\xC3\xA9x\xC3\xB6 ");
    FreeScreen(screen);
    // The same character again is no change; another one in its cell is.
    MoveCursor(1, 0);
    PutTextByte(0x82);
    PutTextByte('x');
    PutTextByte(0x81);  // ü
    MoveCursor(0, 0);
    EXPECT_EQ(SentNow(), "\b\xC3\xBC\033[1;1f");
    EXPECT_EQ(StrayControlByte(ConsoleOutput(), "", true), "");
}

TEST_F(ScreenModel, BellsRingAtTheSendEvenWhenHeld) {
    PutChar(7);
    PutChar(7);
    EXPECT_EQ(SentNow(), "\a\a");
    HoldScreen(true);
    PutString("unseen");
    PutChar(7);
    EXPECT_EQ(SentNow(), "\a");
    HoldScreen(false);
}

TEST_F(ScreenModel, HeldScreenSendsNothingThenComesBackWhole) {
    MoveCursor(4, 4);
    PutString("before");
    SendScreen();
    HoldScreen(true);
    MoveCursor(5, 5);
    PutString("while held");
    EXPECT_EQ(SentNow(), "");
    HoldScreen(false);
    std::string sent = SentNow();
    // Whole: a fresh terminal fed only this shows everything.
    ASSERT_EQ(sent.find("\033[1;1f\033[2J"), std::string("\033[m").size());
    EXPECT_EQ(Straight(sent), Straight("\033[5;5fbefore\033[6;6fwhile held"));
}

TEST_F(ScreenModel, WholeSendRebuildsAFreshTerminal) {
    DrawBusy();
    SetReverse(true);
    MoveCursor(7, 7);
    PutString("REV");
    SetReverse(false);
    MoveCursor(12, 40);
    SendScreen();
    std::string diffBuilt = Shown();
    SendWholeScreen();
    std::string whole = SentNow();
    EXPECT_EQ(Straight(whole), diffBuilt);
    TermScreen* screen = NewScreen();
    FeedScreen(screen, whole);
    EXPECT_TRUE(ScreenReverse(screen, 7, 8));
    FreeScreen(screen);
    // Nothing changed since: nothing more to send.
    EXPECT_EQ(SentNow(), "");
}

}  // namespace

// A long random run of keys through the real command loop, on a small
// board with a help file: at every read of the console the screen built
// from the sends is cell for cell, cursor included, the one a whole send of
// the model gives at that moment.
namespace run {

TermScreen* Built = nullptr;  // the first run's terminal, fed every send
size_t Fed = 0;               // output fed to it, or since the last read
std::vector<std::string> Screens;

std::string Now(const TermScreen* screen) {
    ScreenPos cursor = ScreenCursor(screen);
    std::string text = ScreenText(screen) + "\n" + std::to_string(cursor.row) + "," +
                       std::to_string(cursor.col);
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 80; ++column)
            if (ScreenReverse(screen, row, column)) text += " r" + std::to_string(row) + "," + std::to_string(column);
    return text;
}

// The first run: what the diffs built.
void AfterDiffs() {
    const std::string& out = ConsoleOutput();
    FeedScreen(Built, out.substr(Fed));
    Fed = out.size();
    Screens.push_back(Now(Built));
}

// The second run: every send whole, each on a terminal of its own.
void AfterWholeSends() {
    const std::string& out = ConsoleOutput();
    TermScreen* fresh = NewScreen();
    FeedScreen(fresh, out.substr(Fed));
    Fed = out.size();
    Screens.push_back(Now(fresh));
    FreeScreen(fresh);
    SendWholeScreen();
}

}  // namespace run

TEST(ScreenModelRun, RandomKeysShowWhatAWholeSendShows) {
    std::string dir = MakeScratchDir();
    ASSERT_FALSE(dir.empty());
    std::vector<UserRecord> board = {
        MakeCaller("Ann Able", "Ames Ia", "01 Jan 25  10:00:00"),
        MakeCaller("Bob Baker", "Boise Id", "02 Feb 98  11:00:00", Sysop, 1500, DeletedFlag),
        MakeCaller("Cy Cole", "Waco Tx", "03 Mar 99  12:00:00", Twit),
        MakeCaller("Di Dunn", "Troy Ny", "", Extra, 0, DeletedFlag),
    };
    const std::string help =
        "\\?\nGeneral help, a line.\nAnother line of it.\n\\n\nThe name.\n\\+\nNext.\n";
    ASSERT_TRUE(WriteCallerFile(dir + "/help.hlp", {}));
    {
        FILE* f = std::fopen((dir + "/help.hlp").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(help.data(), 1, help.size(), f);
        std::fclose(f);
    }
    // Commands, answers and editing keys; no Q, so the run goes to the end
    // of the keys.
    const std::vector<std::string> keys = {
        "+", "-", "b", "z", "d", "u", "r", "e", "i", "\x0c", "?n", "??", "?x", "?\r", "x",
        "nJo Smith\r", "cReno\x08\x08no Nv\r", "pabc\r", "vs", "vt", "m3\r", "k12\r", "$5\r",
        "a2\r", "a9\r", "fbob\r", "f?y\r", "o30\r", "\x1b[A", "\x1b[B", "\x1b[H", "\x1b[F",
        "\x1b[5~", "\x1b[6~", "\x1a", "nabcdefghijklmnopqrstuvwxyz0123456789\x18x\r", " ", "\r",
        "!n", "c\x12\x04\x04\r",
    };
    std::vector<std::vector<std::string>> screens;
    for (void (*hook)() : {run::AfterDiffs, run::AfterWholeSends}) {
        ASSERT_TRUE(WriteCallerFile(dir + "/user.bbs", board));
        ResetConsole();
        SetElapsedMillis(0, 7);
        std::mt19937 random(20261224);
        for (int i = 0; i < 1500; ++i) {
            ScriptKeys(keys[random() % keys.size()]);
            if (random() % 97 == 0) ScriptRedraw();
        }
        run::Built = NewScreen();
        run::Fed = 0;
        run::Screens.clear();
        SetReadHook(hook);
        RunEditor(dir + "/user.bbs", dir + "/help.hlp");
        SetReadHook(nullptr);
        hook();  // the screen the editor ended on
        FreeScreen(run::Built);
        screens.push_back(run::Screens);
    }
    SetElapsedMillis(0, 0);
    ASSERT_EQ(screens[0].size(), screens[1].size());
    EXPECT_GT(screens[0].size(), 1500u);
    size_t differ = 0;
    for (size_t i = 0; i < screens[0].size(); ++i)
        if (screens[0][i] != screens[1][i] && differ++ < 3)
            ADD_FAILURE() << "read " << i << "\nbuilt from the diffs:\n" << screens[0][i]
                          << "\nsent whole:\n" << screens[1][i];
    EXPECT_EQ(differ, 0u);
    RemoveTree(dir);
}
