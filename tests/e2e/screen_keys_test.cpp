// The built editor on the pseudo-terminal: the navigation keys in each form
// terminals send them, Alt keys that never act as Esc plus a command, the
// whole screen given back by Ctrl-L, a window change, a stop (Ctrl-Z too)
// and continue and the return from help; the alternate screen left at
// every end; a window too small for the form while the editor runs, and a
// terminal too small at start-up refused untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"
#include "tools/callerfile.h"

namespace {

std::vector<UserRecord> ThreeCallers() {
    return {MakeCaller("Ann Able", "Reno Nv", "01 Jun 98  12:00:00"),
            MakeCaller("Ben Best", "Troy Ny", "02 Jul 99  13:00:00", Normal, 0, DeletedFlag),
            MakeCaller("Cy Cole", "Waco Tx", "03 Aug 00  14:00:00")};
}

std::string Status(TermScreen* screen) {
    std::string row = ScreenRow(screen, 1);
    size_t end = row.find(" -", 11);
    return row.size() < 11 ? "" : row.substr(11, end == std::string::npos ? std::string::npos : end - 11);
}

unsigned RecordShown(TermScreen* screen) {
    return unsigned(std::strtoul(ScreenRow(screen, 10).substr(16, 5).c_str(), nullptr, 10));
}

std::string Name(const UserRecord& r) { return std::string(r.Name, strnlen(r.Name, sizeof r.Name)); }

TEST(NavigationKeys, EachFormMovesAsItsCommandDoes) {
    struct Case {
        const char* name;
        std::string keys;
        unsigned record;  // shown afterwards, from record 2
        const char* status;
    } cases[] = {
        {"up", "\x1b[A", 1, "Previous"},
        {"application up", "\x1bOA", 1, "Previous"},
        {"page up", "\x1b[5~", 1, "Previous"},
        {"down", "\x1b[B", 3, "Next"},
        {"application down", "\x1bOB", 3, "Next"},
        {"page down", "\x1b[6~", 3, "Next"},
        {"home", "\x1b[H", 1, "Beginning"},
        {"application home", "\x1bOH", 1, "Beginning"},
        {"home as 1~", "\x1b[1~", 1, "Beginning"},
        {"home as 7~", "\x1b[7~", 1, "Beginning"},
        {"end", "\x1b[F", 3, "End"},
        {"application end", "\x1bOF", 3, "End"},
        {"end as 4~", "\x1b[4~", 3, "End"},
        {"end as 8~", "\x1b[8~", 3, "End"},
        // Everything else is read whole and does nothing.
        {"right", "\x1b[C", 2, "Position to Record Number"},
        {"function key 2", "\x1bOQ", 2, "Position to Record Number"},  // F1, F10: commands
        {"ctrl-up", "\x1b[1;5A", 2, "Position to Record Number"},
        {"alt-b", "\x1b" "b", 2, "Position to Record Number"},
    };
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys(&s, "a2\r");
        ASSERT_EQ(RecordShown(s.screen), 2u);
        Keys(&s, c.keys);
        EXPECT_EQ(RecordShown(s.screen), c.record) << ScreenText(s.screen);
        EXPECT_EQ(Status(s.screen), c.status);
        EXPECT_EQ(ScreenRow(s.screen, 0).substr(0, 10), "Command:  ");
    }
    // A changed record is saved before the move, as "+" saves it; typed in
    // an answer, the keys type nothing.
    Keys(&s, "b");
    Keys(&s, "n\x18" "Bo\x1b[A\x1b[6~\x1b[Hb\r");
    Keys(&s, "\x1b[B");
    EXPECT_EQ(RecordShown(s.screen), 2u);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    std::vector<UserRecord> saved = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(Name(saved[0]), "Bob");
}

TEST(AltKeys, InAnAnswerNeitherEndItNorRunACommand) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    // Each Alt key goes in one write, as a terminal sends it.
    Keys(&s, "n\x18" "Bob\x1b" "d Jones\r");
    EXPECT_EQ(ScreenRow(s.screen, 13).substr(14, 10), "Bob Jones ") << ScreenText(s.screen);
    Keys(&s, "c\x18" "Austin\x1b! Tx\r");
    EXPECT_EQ(ScreenRow(s.screen, 15).substr(14, 10), "Austin Tx ") << ScreenText(s.screen);
    // At the prompt they are keys no command answers to.
    Keys(&s, "\x1b" "d\x1b!");
    EXPECT_NE(Status(s.screen), "Deleted");
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    std::vector<UserRecord> saved = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(saved.size(), 3u) << "purged";
    EXPECT_EQ(Name(saved[0]), "Bob Jones");
    EXPECT_EQ(Word(saved[0].Flags), 0u) << "marked";
    EXPECT_EQ(Word(saved[1].Flags), unsigned(DeletedFlag));
    EXPECT_FALSE(Exists(scratch.Path("user.old")));
    EXPECT_FALSE(Exists(scratch.Path("user.bak")));
}

// A lone Esc, with a pause behind it, is Esc: it gives the answer up, and
// the next key is a command again.
TEST(AltKeys, ALoneEscStillCancelsAnAnswer) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "n\x18" "Cy\x1b");  // Keys waits for the screen to settle: a pause
    EXPECT_EQ(Status(s.screen), "Cancelled");
    Keys(&s, "d");
    EXPECT_EQ(Status(s.screen), "Deleted");
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    std::vector<UserRecord> saved = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(Name(saved[0]), "Ann Able");
    EXPECT_EQ(Word(saved[0].Flags), unsigned(DeletedFlag));
}

// What a terminal shows when it has lost the form: blank with some junk.
void Garble(PtySession* s) { FeedScreen(s->screen, "\033[2J\033[5;5fjunk\033[12;40fmore"); }

void ExpectSameScreen(PtySession* s, const std::string& text, ScreenPos cursor) {
    EXPECT_EQ(ScreenText(s->screen), text);
    EXPECT_EQ(ScreenCursor(s->screen).row, cursor.row);
    EXPECT_EQ(ScreenCursor(s->screen).col, cursor.col);
}

bool Resize(PtySession* s, unsigned short rows, unsigned short columns) {
    struct winsize size = {};
    size.ws_row = rows;
    size.ws_col = columns;
    return ioctl(s->masterFd, TIOCSWINSZ, &size) == 0;
}

TEST(Redraw, CtrlLAndAWindowChangeGiveTheWholeScreenBack) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "+");
    ASSERT_EQ(Status(s.screen), "Next");
    const std::string before = ScreenText(s.screen);
    const ScreenPos cursor = ScreenCursor(s.screen);

    Garble(&s);
    Keys(&s, "\x0c");
    ExpectSameScreen(&s, before, cursor);

    Garble(&s);
    ASSERT_TRUE(Resize(&s, 30, 100));
    ASSERT_TRUE(PtySettle(&s, 150));
    ExpectSameScreen(&s, before, cursor);

    // A change while an answer is typed leaves the answer alone; the form
    // comes back once the command loop waits again.
    Keys(&s, "n\x18" "Bo");
    Garble(&s);
    ASSERT_TRUE(Resize(&s, 24, 80));
    ASSERT_TRUE(PtySettle(&s, 150));
    EXPECT_EQ(ScreenRow(s.screen, 8).find("COMMANDS"), std::string::npos) << "drawn over the answer";
    Keys(&s, "b\r");
    EXPECT_EQ(ScreenRow(s.screen, 13).substr(14, 4), "Bob ") << ScreenText(s.screen);
    for (int row : {2, 3, 4, 5, 6, 7, 8, 9, 20}) {
        EXPECT_EQ(ScreenRow(s.screen, row), before.substr(size_t(row) * 81, 80)) << "row " << row;
    }
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    EXPECT_EQ(Name(ReadCallerFile(scratch.Path("user.bbs"))[1]), "Bob");
}

bool WaitStopped(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(path);
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T') return true;
        usleep(10000);
    }
    return false;
}

TEST(JobControl, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "+");
    const std::string before = ScreenText(s.screen);
    const ScreenPos cursor = ScreenCursor(s.screen);

    ASSERT_TRUE(PtyKill(&s, SIGTSTP));
    ASSERT_TRUE(WaitStopped(s.pid));
    ExpectCookedModes(s);
    struct termios shellModes;
    ASSERT_EQ(tcgetattr(s.masterFd, &shellModes), 0);
    Garble(&s);
    ASSERT_TRUE(PtyKill(&s, SIGCONT));
    ASSERT_TRUE(PtySettle(&s, 150));
    ExpectRawModes(s);
    ExpectSameScreen(&s, before, cursor);

    // A stop that cannot be caught: the shell puts its own modes back, and
    // the continue takes raw mode again all the same.
    ASSERT_TRUE(PtyKill(&s, SIGSTOP));
    ASSERT_TRUE(WaitStopped(s.pid));
    ASSERT_EQ(tcsetattr(s.masterFd, TCSANOW, &shellModes), 0);
    Garble(&s);
    ASSERT_TRUE(PtyKill(&s, SIGCONT));
    ASSERT_TRUE(PtySettle(&s, 150));
    ExpectRawModes(s);
    ExpectSameScreen(&s, before, cursor);

    Keys(&s, "+");
    EXPECT_EQ(RecordShown(s.screen), 3u);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    ExpectCookedModes(s);
}

TEST(StartUp, ATerminalTooSmallForTheFormIsRefusedUntouched) {
    struct Case {
        int rows, columns;
        bool refused;
    } cases[] = {
        {24, 79, true}, {23, 80, true}, {10, 40, true}, {24, 80, false},
        {50, 132, false}, {0, 0, false},  // no size reported: taken as fitting
    };
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
    const std::string original = ReadFileBytes(scratch.Path("user.bbs"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        PtySession s;
        s.windowRows = c.rows;
        s.windowColumns = c.columns;
        ASSERT_TRUE(PtyStart(&s, SYSOP_BINARY, {}, scratch.dir));
        if (c.refused) {
            EXPECT_EQ(PtyWaitExit(&s, 3000), 2);
            EXPECT_EQ(s.output, "sysop: the terminal is " + std::to_string(c.columns) + "x" +
                                    std::to_string(c.rows) + "; the form needs 80x24\r\n");
            ExpectCookedModes(s);
        } else {
            ASSERT_TRUE(PtySettle(&s, 150));
            EXPECT_EQ(ScreenRow(s.screen, 8).substr(30, 10), " COMMANDS ") << ScreenText(s.screen);
            ASSERT_TRUE(PtyType(&s, "q"));
            EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
        }
        EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), original);
    }
}


// What a shell showed before the editor started, and the screen model with
// a second screen to switch to, fed that first.
const char* const ShellLine = "shell$ sysop user.bbs";
TermScreen* ShellScreen() {
    TermScreen* screen = NewScreenWithAlternate();
    FeedScreen(screen, std::string(ShellLine) + "\r\n");
    return screen;
}

TEST(AlternateScreen, TheShellsScreenComesBackAtEveryEnd) {
    struct Case {
        const char* label;
        const char* keys;  // typed to end the run, or nullptr
        int signal;        // sent to end it, or 0
    } cases[] = {
        {"quit", "q", 0},
        {"terminate signal", nullptr, SIGTERM},
        {"hang-up signal", nullptr, SIGHUP},
        {"crash", nullptr, SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
        PtySession s;
        ASSERT_TRUE(StartOn(&s, scratch.dir));
        // Switched before anything was drawn.
        EXPECT_EQ(s.output.compare(0, 8, "\033[?1049h"), 0) << s.output.substr(0, 40);
        TermScreen* screen = ShellScreen();
        FeedScreen(screen, s.output);
        EXPECT_EQ(ScreenText(screen).find(ShellLine), std::string::npos) << "drawn over the shell";
        EXPECT_EQ(ScreenRow(screen, 8).substr(30, 10), " COMMANDS ");
        size_t before = s.output.size();
        if (c.keys) {
            ASSERT_TRUE(PtyType(&s, c.keys));
        }
        if (c.signal) {
            ASSERT_TRUE(PtyKill(&s, c.signal));
        }
        PtyWaitExit(&s, 3000);
        FeedScreen(screen, s.output.substr(before));
        EXPECT_EQ(ScreenRow(screen, 0), Padded(ShellLine, 80)) << ScreenText(screen);
        EXPECT_EQ(ScreenText(screen).find("COMMANDS"), std::string::npos);
        EXPECT_EQ(ScreenCursor(screen).row, 1);
        EXPECT_EQ(ScreenCursor(screen).col, 0);
        FreeScreen(screen);
        ExpectCookedModes(s);
    }
}

// Ctrl-Z, which raw mode delivers as a byte, stops the editor as a stop
// signal does: the terminal goes back to the shell cooked, on its own
// screen; continued, the whole screen comes back at once, also halfway
// through an answer.
TEST(JobControl, CtrlZStopsAndTheScreenComesBackOnContinue) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    for (const char* typed : {"+", "n\x18" "Bo"}) {
        SCOPED_TRACE(typed);
        Keys(&s, typed);
        const std::string before = ScreenText(s.screen);
        const ScreenPos cursor = ScreenCursor(s.screen);
        ASSERT_TRUE(PtyType(&s, "\x1a"));
        ASSERT_TRUE(WaitStopped(s.pid));
        ASSERT_TRUE(PtySettle(&s, 100));
        ExpectCookedModes(s);
        TermScreen* shell = ShellScreen();
        FeedScreen(shell, s.output);
        EXPECT_EQ(ScreenRow(shell, 0), Padded(ShellLine, 80)) << "the shell's screen is back";
        FreeScreen(shell);
        size_t stopped = s.output.size();
        Garble(&s);
        ASSERT_TRUE(PtyKill(&s, SIGCONT));
        ASSERT_TRUE(PtySettle(&s, 150));
        ExpectRawModes(s);
        ExpectSameScreen(&s, before, cursor);
        EXPECT_NE(s.output.find("\033[?1049h", stopped), std::string::npos);
    }
    Keys(&s, "b\rq");
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    EXPECT_EQ(Name(ReadCallerFile(scratch.Path("user.bbs"))[1]), "Bob");
}

// A window made too small for the form while the editor runs is cleared to
// say so and no command is read; at 80 x 24 or more the screen comes back.
TEST(Redraw, WindowTooSmallSaysSoAndReadsNoCommand) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
    const std::string original = ReadFileBytes(scratch.Path("user.bbs"));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "+");
    const std::string before = ScreenText(s.screen);
    const ScreenPos cursor = ScreenCursor(s.screen);
    struct Size {
        unsigned short rows, columns;
    } small[] = {{20, 60}, {24, 79}, {23, 100}};
    for (const Size& size : small) {
        std::string told = "the terminal is " + std::to_string(size.columns) + "x" +
                           std::to_string(size.rows) + "; the form needs 80x24";
        SCOPED_TRACE(told);
        ASSERT_TRUE(Resize(&s, size.rows, size.columns));
        ASSERT_TRUE(PtySettle(&s, 150));
        EXPECT_EQ(ScreenRow(s.screen, 0), Padded(told, 80)) << ScreenText(s.screen);
        for (int row = 1; row < kScreenRows; ++row)
            EXPECT_EQ(ScreenRow(s.screen, row), std::string(80, ' ')) << "row " << row;
        // Commands typed now are not read: no mark, no quit.
        Keys(&s, "dq");
        EXPECT_EQ(ScreenRow(s.screen, 0), Padded(told, 80));
    }
    ASSERT_TRUE(Resize(&s, 24, 80));
    ASSERT_TRUE(PtySettle(&s, 150));
    ExpectSameScreen(&s, before, cursor);
    Keys(&s, "q");
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), original);
}

TEST(Redraw, WindowChangeWhileHelpIsShownDrawsTheTopicAgain) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
    WriteBytes(scratch.Path("sysop.hlp"), "\\n\nName help, first line.\nSecond line.\n");
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "?n");
    ASSERT_EQ(ScreenRow(s.screen, 10).substr(0, 32), "|       Name help, first line.  ");
    const std::string topic = ScreenText(s.screen);
    const ScreenPos cursor = ScreenCursor(s.screen);
    Garble(&s);
    ASSERT_TRUE(Resize(&s, 30, 100));
    ASSERT_TRUE(PtySettle(&s, 150));
    ExpectSameScreen(&s, topic, cursor);
    // Too small and back while the topic is shown: the topic again.
    ASSERT_TRUE(Resize(&s, 10, 40));
    ASSERT_TRUE(PtySettle(&s, 150));
    ASSERT_TRUE(Resize(&s, 24, 80));
    ASSERT_TRUE(PtySettle(&s, 150));
    ExpectSameScreen(&s, topic, cursor);
    Keys(&s, "x");
    EXPECT_EQ(ScreenRow(s.screen, 0).substr(0, 10), "Command:  ");
    EXPECT_EQ(ScreenText(s.screen).find("Name help"), std::string::npos);
    Keys(&s, "q");
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
}

// After help the status line shows the bare border; Ctrl-L gives back that
// screen, not the help's last message.
TEST(Redraw, CtrlLAfterHelpGivesBackTheScreenAsItWas) {
    struct Case {
        const char* label;
        bool helpFile;
        const char* key;
    } cases[] = {{"topic", true, "n"}, {"no topic", true, "x"}, {"no help file", false, "n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), ThreeCallers()));
        if (c.helpFile) WriteBytes(scratch.Path("sysop.hlp"), "\\n\nName help.\n");
        PtySession s;
        ASSERT_TRUE(StartOn(&s, scratch.dir));
        Keys(&s, std::string("?") + c.key);
        Keys(&s, " ");
        const std::string after = ScreenText(s.screen);
        const ScreenPos cursor = ScreenCursor(s.screen);
        EXPECT_EQ(ScreenRow(s.screen, 1), "+" + std::string(78, '-') + "+");
        Garble(&s);
        Keys(&s, "\x0c");
        ExpectSameScreen(&s, after, cursor);
        Keys(&s, "q");
        EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    }
}

}  // namespace
