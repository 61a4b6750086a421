// Checks that the test harness itself can be trusted: the screen model places
// text the way a raw-mode terminal would, and the pseudo-terminal runner
// starts, drives, bounds and cleans up real programs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"

namespace {

// Feeds escape sequences to the screen model and runs small programs on pseudo-terminals, then
// compares cells, cursor, raw output and exit codes with what is expected. The screen tests make a
// screen, feed it, query it and free it. The runner tests start a session, wait for output or type
// and send signals, and look at both the raw bytes and the screen the session keeps. Escape
// sequences count rows and columns from 1, the checks from 0. Timed checks leave wide upper limits
// so a slow machine does not fail them.
struct TextAt {
    int row;
    int col;
    std::string text;
};

// The expected pieces need not cover the whole screen. A blank at the edge of a piece also shows
// that nothing was written there.
struct ScreenCase {
    const char* name;
    std::vector<std::string> feeds;  // fed one after another
    std::vector<TextAt> expected;
    ScreenPos cursor;
};

// In the first case row 5, column 10 becomes row 4, column 9, so Hello fills columns 9 to 13 and
// the cursor rests at 14. In the last one 80 letters fill the row, yet the cursor stays at column
// 79, because the wrap waits for another character.
TEST(VTermScreen, PlacesTextLikeTheTerminal) {
    const std::vector<ScreenCase> cases = {
        {"cursor addressing is 1-based",
         {"\033[5;10fHello"},
         {{4, 9, "Hello"}, {4, 8, " "}},
         {4, 14}},
        {"LF alone keeps the column", {"abc\ndef"}, {{0, 0, "abc "}, {1, 0, "   def "}}, {1, 6}},
        {"CR LF starts the next line", {"abc\r\ndef"}, {{1, 0, "def "}}, {1, 3}},
        {"erase to end of line keeps what is left of the cursor",
         {"XXXXXXXXXX\033[1;4f\033[0K"},
         {{0, 0, std::string("XXX") + std::string(77, ' ')}},
         {0, 3}},
        {"escape sequence split across feeds", {"\033[1", "2;3", "fZ"}, {{11, 2, "Z"}}, {11, 3}},
        {"bytes 128-255 take one cell each",
         {"A\xC1\x80\x9B\xA0Z\xFF"},
         {{0, 0, "A\xC1\x80\x9B\xA0Z\xFF "}},
         {0, 7}},
        {"high bytes in the last columns",
         {"\033[24;78f\xB0\xB1\xB2"},
         {{23, 77, "\xB0\xB1\xB2"}},
         {23, 79}},
        {"LF on the bottom row scrolls",
         {"top\033[24;1fbottom\n"},
         {{22, 0, "bottom"}, {0, 0, "   "}},
         {23, 6}},
        {"writing the last column defers the wrap",
         {"\033[3;1f" + std::string(80, 'w')},
         {{2, 0, std::string(80, 'w')}, {3, 0, " "}},
         {2, 79}},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TermScreen* screen = NewScreen();
        // One screen takes all the feeds, so a sequence cut in pieces must be remembered between
        // calls: "\033[1", "2;3" and "fZ" together put Z at row 11, column 2.
        for (const std::string& feed : c.feeds) FeedScreen(screen, feed);
        for (const TextAt& want : c.expected) {
            std::string row = ScreenRow(screen, want.row);
            // The width is asserted first because substr throws when the column lies beyond the
            // end of a short row.
            ASSERT_EQ(row.size(), 80u);
            EXPECT_EQ(row.substr(want.col, want.text.size()), want.text)
                << "row " << want.row << " col " << want.col << "\n"
                << ScreenText(screen);
        }
        ScreenPos cursor = ScreenCursor(screen);
        EXPECT_EQ(cursor.row, c.cursor.row) << ScreenText(screen);
        EXPECT_EQ(cursor.col, c.cursor.col) << ScreenText(screen);
        FreeScreen(screen);
    }
}

TEST(VTermScreen, CellsAndWholeText) {
    TermScreen* screen = NewScreen();
    FeedScreen(screen, "\033[2;80fE\033[1;1f\xC1");
    EXPECT_EQ(ScreenCell(screen, 0, 0), '\xC1');
    EXPECT_EQ(ScreenCell(screen, 0, 1), ' ');
    EXPECT_EQ(ScreenCell(screen, 1, 79), 'E');
    // Row 24 and column 80 are the first ones off the 24 by 80 grid. They give a zero byte, which
    // tells them apart from an empty cell's blank.
    EXPECT_EQ(ScreenCell(screen, 24, 0), '\0');
    EXPECT_EQ(ScreenCell(screen, 0, 80), '\0');
    EXPECT_EQ(ScreenRow(screen, -1), "");
    std::string text = ScreenText(screen);
    // Line breaks stand between the rows but not after the last, hence 23 of them.
    EXPECT_EQ(text.size(), 24u * 80u + 23u);
    // The second row starts at 81: 80 cells of the first and its line break.
    EXPECT_EQ(text.substr(81, 80), std::string(79, ' ') + "E");
    FreeScreen(screen);
}

TEST(VTermScreen, AnswersCursorPositionQuery) {
    TermScreen* screen = NewScreen();
    FeedScreen(screen, "\033[7;12f\033[6n");
    // The reply counts from 1, as the query's terminal protocol does. Taking it empties the queue,
    // so the second call gives nothing.
    EXPECT_EQ(ScreenTakeReplies(screen), "\033[7;12R");
    EXPECT_EQ(ScreenTakeReplies(screen), "");
    FreeScreen(screen);
}

// The steady clock is used because a change of the system time cannot shift it.
int MillisSince(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

TEST(PtyRunner, DrivesAPromptAndReadsTheAnswer) {
    PtySession session;
    ASSERT_TRUE(PtyStart(&session, "/bin/sh",
                         {"-c", "printf '\\033[5;10fHello\\033[0K'; read x; echo got:$x"}, "/tmp"));
    // The prompt must be drawn before the screen is checked, and the shell then sits in read.
    PtySettle(&session);
    EXPECT_EQ(ScreenRow(session.screen, 4).substr(9, 6), "Hello ") << ScreenText(session.screen);
    EXPECT_EQ(ScreenCursor(session.screen).row, 4);
    EXPECT_EQ(ScreenCursor(session.screen).col, 14);
    // The terminal's line mode turns the carriage return into the line feed that ends the shell's
    // read.
    ASSERT_TRUE(PtyType(&session, "abc\r"));
    EXPECT_EQ(PtyWaitExit(&session, 3000), 0);
    // The line discipline echoes the typing after Hello; the reply follows.
    EXPECT_EQ(ScreenRow(session.screen, 4).substr(9, 9), "Helloabc ") << ScreenText(session.screen);
    EXPECT_EQ(ScreenRow(session.screen, 5).substr(0, 8), "got:abc ") << ScreenText(session.screen);
    // echo writes a bare line feed; the terminal adds the carriage return on the way out.
    EXPECT_NE(session.output.find("got:abc\r\n"), std::string::npos);
}

TEST(PtyRunner, SetsSizeDirectoryAndEnvironment) {
    std::string dir = MakeScratchDir();
    ASSERT_FALSE(dir.empty());
    // The variable is set in the test itself so that the child would inherit it. Naming it below
    // without an equals sign takes it out, and the shell's ${name-word} form prints "unset" only
    // for a variable that does not exist, not for an empty one.
    setenv("HARNESS_DROPPED", "still here", 1);
    PtySession session;
    ASSERT_TRUE(PtyStart(&session, "/bin/sh",
                         {"-c",
                          "printf '%s|%s|%s|%s|%s|' \"$(stty size)\" \"$TERM\" \"$SWITCHAR\" "
                          "\"$(pwd)\" \"${HARNESS_DROPPED-unset}\""},
                         dir, {"SWITCHAR=-", "HARNESS_DROPPED"}));
    EXPECT_EQ(PtyWaitExit(&session, 3000), 0);
    unsetenv("HARNESS_DROPPED");
    std::string want = "24 80|xterm|-|" + dir + "|unset|";
    EXPECT_EQ(session.output, want);
    EXPECT_TRUE(RemoveTree(dir));
}

// Raw mode turns off the terminal's rewriting of line feeds, so "cd" starts under the column where
// "ab" ended, at row 1, column 2.
TEST(PtyRunner, RawModeOutputKeepsBareLineFeeds) {
    PtySession session;
    ASSERT_TRUE(PtyStart(&session, "/bin/sh", {"-c", "stty raw -echo; printf 'ab\\ncd'"}, "/tmp"));
    EXPECT_EQ(PtyWaitExit(&session, 3000), 0);
    EXPECT_EQ(session.output, "ab\ncd");
    EXPECT_EQ(ScreenRow(session.screen, 1).substr(0, 5), "  cd ") << ScreenText(session.screen);
}

// A death by signal is reported as 128 plus its number, so SIGHUP (1) gives 129. A program that
// catches the signal and exits gives its own code, and the wait status tells the two apart.
TEST(PtyRunner, ReportsHowTheProgramEnded) {
    struct EndCase {
        const char* name;
        std::string script;
        int signalToSend;  // 0: none
        int expected;
        bool signalled;
    };
    // exec puts sleep in the shell's place, so the signal hits it directly. The trap case sleeps
    // in short steps because a shell runs a trap only after its current command ends.
    const std::vector<EndCase> cases = {
        {"exit code", "printf done; exit 7", 0, 7, false},
        {"killed by hang-up", "exec sleep 30", SIGHUP, 128 + SIGHUP, true},
        {"handles the signal itself",
         "trap 'exit 3' TERM; printf ready; while :; do sleep 0.05; done", SIGTERM, 3, false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session;
        ASSERT_TRUE(PtyStart(&session, "/bin/sh", {"-c", c.script}, "/tmp"));
        if (c.signalToSend != 0) {
            // Without this pause the signal could arrive before the trap is set, and the shell
            // would die of it.
            PtySettle(&session, 200, 2000);
            ASSERT_TRUE(PtyKill(&session, c.signalToSend));
        }
        EXPECT_EQ(PtyWaitExit(&session, 3000), c.expected);
        EXPECT_EQ(WIFSIGNALED(session.waitStatus), c.signalled);
        // Once a process is reaped its number may belong to another one, so the session must
        // refuse to signal it.
        EXPECT_FALSE(PtyKill(&session, SIGTERM)) << "already reaped";
    }
    PtySession printed;
    ASSERT_TRUE(PtyStart(&printed, "/bin/sh", {"-c", "printf done; exit 0"}, "/tmp"));
    EXPECT_EQ(PtyWaitExit(&printed, 3000), 0);
    // Text printed just before the exit must still reach the screen.
    EXPECT_EQ(ScreenRow(printed.screen, 0).substr(0, 5), "done ");
}

TEST(PtyRunner, HangUpDeliversSighup) {
    PtySession session;
    ASSERT_TRUE(PtyStart(&session, "/bin/sleep", {"30"}, "/tmp"));
    // Closing the terminal's controlling side makes the kernel send SIGHUP, which sleep does not
    // handle.
    PtyHangUp(&session);
    EXPECT_EQ(PtyWaitExit(&session, 3000), 128 + SIGHUP);
}

TEST(PtyRunner, BoundsEveryWait) {
    PtySession silent;
    ASSERT_TRUE(PtyStart(&silent, "/bin/sleep", {"30"}, "/tmp"));
    auto start = std::chrono::steady_clock::now();
    // A wait for the exit that runs out kills the program with SIGKILL and reaps it, so nothing is
    // left running for 30 seconds.
    EXPECT_EQ(PtyWaitExit(&silent, 300), kPtyTimedOut);
    EXPECT_LT(MillisSince(start), 2000);
    EXPECT_TRUE(silent.reaped);
    EXPECT_TRUE(WIFSIGNALED(silent.waitStatus) && WTERMSIG(silent.waitStatus) == SIGKILL);

    // Endless output never counts as settled.
    PtySession flood;
    ASSERT_TRUE(PtyStart(&flood, "/usr/bin/yes", {}, "/tmp"));
    start = std::chrono::steady_clock::now();
    // Settling needs 150 ms of silence, which yes does not give, so the 400 ms limit ends the
    // wait.
    EXPECT_FALSE(PtySettle(&flood, 150, 400));
    EXPECT_LT(MillisSince(start), 2000);
    EXPECT_GT(flood.output.size(), 1000u);
    // Text found in it ends the wait all the same, however much follows.
    start = std::chrono::steady_clock::now();
    // Row -1 accepts the text on any row.
    EXPECT_TRUE(PtyWaitForText(&flood, "y", -1, 400));
    EXPECT_LT(MillisSince(start), 2000);

    // A raw-mode program that never reads: typing gives up instead of
    // blocking. (In line mode the terminal would drop the excess instead.)
    PtySession deaf;
    ASSERT_TRUE(
        PtyStart(&deaf, "/bin/sh", {"-c", "stty raw -echo; printf ready; exec sleep 30"}, "/tmp"));
    PtySettle(&deaf);
    // "ready" is printed after stty, so raw mode is on before the typing starts.
    ASSERT_EQ(deaf.output, "ready");
    start = std::chrono::steady_clock::now();
    // 200000 bytes are far more than the terminal's input queue holds, so the write stalls
    // part-way and the 300 ms limit has to end it.
    EXPECT_FALSE(PtyType(&deaf, std::string(200000, 'x'), 300));
    EXPECT_LT(MillisSince(start), 2000);
    PtyStop(&deaf);
    EXPECT_TRUE(deaf.reaped);
}

TEST(PtyRunner, WaitsForTextAndNoLonger) {
    // The text comes after a pause longer than any settle would sit out,
    // with more of the same frame after it in a second write.
    PtySession late;
    ASSERT_TRUE(PtyStart(&late, "/bin/sh",
                         {"-c", "printf first; sleep 0.4; printf '\\033[3;1fthere'; printf '\\033[4;1frest'; "
                                "exec sleep 30"},
                         "/tmp"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PtyWaitForText(&late, "there", 2, 3000)) << ScreenText(late.screen);
    EXPECT_LT(MillisSince(start), 2000);
    EXPECT_EQ(ScreenRow(late.screen, 0).substr(0, 5), "first");
    // This text comes in a write of its own, so the earlier wait may have returned before it was
    // there.
    EXPECT_TRUE(PtyWaitForText(&late, "rest", 3, 500));
    // Text on another row than the one asked for is not it.
    EXPECT_FALSE(PtyWaitForText(&late, "there", 0, 200));
    // Text that never comes: the wait gives up at its deadline.
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PtyWaitForText(&late, "never", -1, 300));
    int waited = MillisSince(start);
    // The lower limit shows that the wait used its full time and did not give up early.
    EXPECT_GE(waited, 300);
    EXPECT_LT(waited, 2000);

    // Output waits count only from the byte asked for, and end with the
    // program.
    PtySession ends;
    ASSERT_TRUE(PtyStart(&ends, "/bin/sh", {"-c", "printf 'one two'; sleep 0.2; printf ' one'"}, "/tmp"));
    EXPECT_TRUE(PtyWaitForOutput(&ends, "one", 0, 3000));
    // The output is "one two one". From byte 3 on, the first match is out of reach, so this has to
    // wait for the last word after the pause.
    EXPECT_TRUE(PtyWaitForOutput(&ends, "one", 3, 3000)) << ends.output;
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PtyWaitForOutput(&ends, "three", 0, 3000));
    // The program ends after about 0.2 s, so staying below the 3000 ms limit proves that its end
    // stopped the wait.
    EXPECT_LT(MillisSince(start), 2000) << "the wait went on after the program ended";
}

TEST(PtyRunner, RefusesWhatCannotStart) {
    PtySession missing;
    // A program that cannot be run makes the start itself fail, with its child already reaped,
    // rather than showing up later as an exit code.
    EXPECT_FALSE(PtyStart(&missing, "/nonexistent/program", {}, "/tmp"));
    EXPECT_TRUE(missing.reaped);
    PtySession badDir;
    EXPECT_FALSE(PtyStart(&badDir, "/bin/true", {}, "/nonexistent/dir"));
    PtySession twice;
    ASSERT_TRUE(PtyStart(&twice, "/bin/true", {}, "/tmp"));
    // A session that has been started cannot be started again.
    EXPECT_FALSE(PtyStart(&twice, "/bin/true", {}, "/tmp"));
}

TEST(ScratchDir, MadeFreshAndRemovedWhole) {
    std::string first = MakeScratchDir();
    std::string second = MakeScratchDir();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.compare(0, 5, "/tmp/"), 0);
    // A file inside a subfolder makes the removal go down more than one level.
    ASSERT_EQ(mkdir((first + "/sub").c_str(), 0700), 0);
    FILE* file = fopen((first + "/sub/data").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("x", file);
    fclose(file);
    EXPECT_TRUE(RemoveTree(first));
    struct stat info;
    EXPECT_NE(stat(first.c_str(), &info), 0);
    EXPECT_TRUE(RemoveTree(second));
    EXPECT_FALSE(RemoveTree("/"));
    EXPECT_FALSE(RemoveTree("/home"));
    // This path begins with /tmp/ but leads out of it, so comparing the beginning alone would not
    // be enough to refuse it.
    EXPECT_FALSE(RemoveTree("/tmp/../etc"));
    EXPECT_FALSE(RemoveTree(first)) << "already gone";
}

}  // namespace
