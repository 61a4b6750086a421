// The caller list on the real program under the pseudo-terminal: its
// layout on the demo board, the moves and scrolling at the edges, each
// sort on a board built to tell them apart, a where that is good and one
// that is bad, the search by name round the end, and the list following
// the board's append and rewrite.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/boardwriter.h"
#include "tools/callerfile.h"
#include "userfile/fields.h"

extern char** environ;

namespace {

const int FirstRow = 2, Rows = 21;

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
#define TEXT(record, field) Text((record).field, sizeof((record).field))

// The record numbers the rows of the list show, top to bottom, up to the
// first row without one.
std::vector<unsigned> Shown(const PtySession& s) {
    std::vector<unsigned> numbers;
    for (int row = FirstRow; row < FirstRow + Rows; ++row) {
        unsigned n = unsigned(std::strtoul(ScreenRow(s.screen, row).substr(0, 5).c_str(), nullptr, 10));
        if (n == 0) break;
        numbers.push_back(n);
    }
    return numbers;
}

// The row in reverse video, every cell of it; -1 when none is, -2 when a
// row is only partly so or more than one is.
int HighlightedRow(const PtySession& s) {
    int found = -1;
    for (int row = 0; row < 24; ++row) {
        int reversed = 0;
        for (int column = 0; column < 80; ++column) reversed += ScreenReverse(s.screen, row, column);
        if (reversed == 0) continue;
        if (reversed != 80 || found != -1) return -2;
        found = row;
    }
    return found;
}

unsigned HighlightedRecord(const PtySession& s) {
    int row = HighlightedRow(s);
    if (row < FirstRow) return 0;
    return unsigned(std::strtoul(ScreenRow(s.screen, row).substr(0, 5).c_str(), nullptr, 10));
}

// Types keys and reads the screen until the highlight is on record, for
// up to five seconds: a move that only moves the highlight has no text to
// wait for.
bool KeysUntilOn(PtySession* s, const std::string& keys, unsigned record) {
    return PtyType(s, keys) && PtyWaitUntil(s, [&] { return HighlightedRecord(*s) == record; });
}

UserRecord Caller(const char* name, const char* lastCalled, unsigned times, unsigned flags = 0) {
    UserRecord r = MakeCaller(name, "Waco Tx", lastCalled, Normal, 0, flags);
    SetWord(r.TimesCalled, times);
    return r;
}

// Each sort puts these in another order; every sort has a tie.
std::vector<UserRecord> SortBoard() {
    return {
        Caller("bob baker", "05 Mar 24  10:00:00", 10),
        Caller("Ann Able", "", 30),
        Caller("ANN ABLE", "05 Mar 24  09:00:00", 10, DeletedFlag),
        Caller("Cy Cole", "31 Feb 24  10:00:00", 99),
        Caller("carla day", "01 Jan 90  00:00:00", 30),
        Caller("Abcdefghijklmnopqrsz", "24 Dec 26  09:00:00", 0),
        Caller("abcdefghijklmnopqrsa", "24 Dec 26  08:00:00", 0),
    };
}

class CallerList : public ::testing::Test {
protected:
    void Start(const std::vector<UserRecord>& records) {
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), records));
        ASSERT_TRUE(StartOn(&s, scratch.dir));
    }
    void Open(const std::string& top) { Keys(&s, "l", top, 0); }
    Scratch scratch;
    PtySession s;
};

TEST_F(CallerList, LayoutOnTheDemoBoard) {
    std::string path = scratch.Path("user.bbs");
    ASSERT_EQ(std::system((std::string(GENCALLERS_BINARY) + " demo '" + path + "'").c_str()), 0);
    std::vector<UserRecord> board = ReadCallerFile(path);
    ASSERT_EQ(board.size(), 41u);
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "l", "Callers: 41 of 41, by record number", 0);
    EXPECT_EQ(ScreenRow(s.screen, 0), Padded("Callers: 41 of 41, by record number", 80));

    // Every name and city whole: the columns are as wide as the longest.
    size_t nameWidth = 0, cityWidth = 0;
    for (const UserRecord& r : board) {
        nameWidth = std::max(nameWidth, TEXT(r, Name).size());
        cityWidth = std::max(cityWidth, TEXT(r, City).size());
    }
    ASSERT_LE(nameWidth + cityWidth, 40u) << "the demo board's texts leave room for two blanks between columns";
    size_t nameAt = 8, cityAt = nameAt + nameWidth + 2, levelAt = cityAt + cityWidth + 2, dateAt = levelAt + 12,
           callsEnd = dateAt + 9 + 2 + 5;
    std::string header = ScreenRow(s.screen, 1);
    EXPECT_EQ(header.substr(0, 5), " Recd");
    EXPECT_EQ(header.substr(nameAt, 4), "Name");
    EXPECT_EQ(header.substr(cityAt, 4), "City");
    EXPECT_EQ(header.substr(levelAt, 9), "Privilege");
    EXPECT_EQ(header.substr(dateAt, 9), "Last call");
    EXPECT_EQ(header.substr(callsEnd - 5, 5), "Calls");
    auto expectLine = [&](int row, unsigned n) {
        const UserRecord& r = board[n - 1];
        std::string line = ScreenRow(s.screen, row);
        SCOPED_TRACE("record " + std::to_string(n) + ": " + line);
        EXPECT_EQ(std::strtoul(line.substr(0, 5).c_str(), nullptr, 10), n);
        EXPECT_EQ(line[5], Word(r.Flags) & DeletedFlag ? '*' : ' ');
        EXPECT_EQ(line.substr(nameAt, nameWidth + 2), Padded(TEXT(r, Name), nameWidth + 2));
        EXPECT_EQ(line.substr(cityAt, cityWidth + 2), Padded(TEXT(r, City), cityWidth + 2));
        EXPECT_EQ(line.substr(levelAt, 12), Padded(PrivilegeName(SignedWord(r.Privilege)), 12));
        std::string date = r.LastCalled[0] ? std::string(r.LastCalled, 9) : std::string(9, ' ');
        EXPECT_EQ(line.substr(dateAt, 9), date);
        std::string calls = std::to_string(Word(r.TimesCalled));
        EXPECT_EQ(line.substr(callsEnd - 5, 5), std::string(5 - calls.size(), ' ') + calls);
        EXPECT_EQ(line.substr(callsEnd), std::string(80 - callsEnd, ' '));
    };
    for (int row = FirstRow; row < FirstRow + Rows; ++row) expectLine(row, unsigned(row - 1));
    EXPECT_EQ(ScreenRow(s.screen, 23), Padded("Enter Open  Esc Back  / Where  F Find  N # L T Sort  D U Mark", 80));
    // The highlight starts on the record the form was on.
    EXPECT_EQ(HighlightedRow(s), FirstRow);

    // The last screen ends on the caller with no last call; Ctrl-L sends
    // it whole again.
    ASSERT_TRUE(KeysUntilOn(&s, "\x1b[F", 41)) << ScreenText(s.screen);
    EXPECT_EQ(HighlightedRow(s), FirstRow + Rows - 1);
    for (int row = FirstRow; row < FirstRow + Rows; ++row) expectLine(row, unsigned(row + 41 - Rows - FirstRow + 1));
    size_t before = s.output.size();
    ASSERT_TRUE(PtyType(&s, "\x0c"));
    EXPECT_TRUE(PtyWaitForOutput(&s, "\x1b[2J", before)) << "Ctrl-L sent no whole screen";
    EXPECT_EQ(HighlightedRow(s), FirstRow + Rows - 1);

    // Esc goes back to the form on its record, the whole screen sent.
    size_t from = s.output.size();
    Keys(&s, "\x1b", "Command:", 0);
    ASSERT_TRUE(PtyWaitForText(&s, "RECORD #1 ", 10)) << ScreenText(s.screen);
    EXPECT_NE(s.output.find("\x1b[2J", from), std::string::npos) << "the return is not sent whole";
    EXPECT_EQ(Cells(s, 7, 38, 18), "L ... List Callers");
    EXPECT_EQ(Cells(s, 13, 14, 17), "Walter Hendricks ");
    EXPECT_EQ(HighlightedRow(s), -1);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
}

TEST_F(CallerList, MovesAndScrollingAtTheEdges) {
    std::vector<UserRecord> board;
    for (int n = 1; n <= 50; ++n)
        board.push_back(Caller(("Caller Number" + std::to_string(n)).c_str(), "01 Jan 25  10:00:00", n));
    Start(board);
    Open("Callers: 50 of 50");
    struct Step {
        const char* keys;
        const char* name;
        unsigned top;     // the record on the first row
        unsigned chosen;  // the highlighted record
    };
    const Step steps[] = {
        {"", "opened on record 1", 1, 1},
        {"\x1b[A", "up at the top", 1, 1},
        {"\x1b[5~", "page up at the top", 1, 1},
        {"\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B"
         "\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B",
         "down to the last row", 1, 21},
        {"\x1b[B", "down past it scrolls one line", 2, 22},
        {"\x1b[6~", "page down moves a page", 23, 43},
        {"\x1b[6~", "page down near the end stops at the last", 30, 50},
        {"\x1b[B", "down at the end", 30, 50},
        {"\x1b[5~", "page up", 9, 29},
        {"\x1b[H", "home", 1, 1},
        {"\x1b[F", "end", 30, 50},
    };
    unsigned chosen = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.chosen != chosen) {
            ASSERT_TRUE(KeysUntilOn(&s, step.keys, step.chosen)) << ScreenText(s.screen);
        } else if (*step.keys) {
            // A move at the edge changes nothing that shows.
            ASSERT_TRUE(PtyType(&s, step.keys));
            KeysTaken(&s);
        }
        chosen = step.chosen;
        std::vector<unsigned> shown = Shown(s);
        ASSERT_EQ(shown.size(), size_t(Rows)) << ScreenText(s.screen);
        for (int i = 0; i < Rows; ++i) EXPECT_EQ(shown[size_t(i)], step.top + unsigned(i));
        EXPECT_EQ(HighlightedRecord(s), step.chosen) << ScreenText(s.screen);
    }
    // Opened from record 40 on the form, the highlight starts there, as
    // near the middle as the last page allows; Enter opens its record.
    Keys(&s, "\x1b", "Command:", 0);
    Keys(&s, "a40\r", "RECORD #40 ", 10);
    Open("Callers: 50 of 50");
    EXPECT_EQ(Shown(s).front(), 30u);
    EXPECT_EQ(HighlightedRecord(s), 40u);
    Keys(&s, "\x1b[A\x1b[A\r", "RECORD #38 ", 10);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
}

TEST_F(CallerList, EachSortOnABoardBuiltToTellThemApart) {
    Start(SortBoard());
    Open("Callers: 7 of 7, by record number");
    struct Case {
        const char* keys;
        const char* top;
        std::vector<unsigned> order;
    };
    const Case cases[] = {
        {"n", "Callers: 7 of 7, by name", {7, 6, 2, 3, 1, 5, 4}},
        {"L", "Callers: 7 of 7, by last call", {5, 3, 1, 7, 6, 2, 4}},
        {"t", "Callers: 7 of 7, by times called", {4, 2, 5, 1, 3, 6, 7}},
        {"#", "Callers: 7 of 7, by record number", {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        Keys(&s, c.keys, c.top, 0);
        EXPECT_EQ(Shown(s), c.order) << ScreenText(s.screen);
        // The highlight stays on the record it was on.
        EXPECT_EQ(HighlightedRecord(s), 1u);
    }
    Keys(&s, "q", "Command:", 0);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
}

TEST_F(CallerList, WhereGoodAndBad) {
    Start(SortBoard());
    Open("Callers: 7 of 7");
    Keys(&s, "/", "Where: ", 0);
    Keys(&s, "Marked OR TimesCalled >= 30\r", "where Marked", 0);
    EXPECT_EQ(ScreenRow(s.screen, 0),
              Padded("Callers: 4 of 7, by record number, where Marked OR TimesCalled >= 30", 80));
    EXPECT_EQ(Shown(s), (std::vector<unsigned>{2, 3, 4, 5}));
    std::string listed = ScreenText(s.screen).substr(81);
    // A bad expression says so and keeps the list as it was; the next key
    // brings the counts back.
    for (const char* bad : {"Dayz > 1", "1) OR (1"}) {
        SCOPED_TRACE(bad);
        Keys(&s, "/" + std::string(bad) + "\r", "Bad expression", 0);
        EXPECT_EQ(ScreenText(s.screen).substr(81), listed);
        Keys(&s, "\x1b[A", "Callers: 4 of 7", 0);
    }
    // Esc gives the answer up.
    Keys(&s, "/Marked\x1b", "Cancelled", 0);
    ASSERT_TRUE(KeysUntilOn(&s, "\x1b[B", 3)) << ScreenText(s.screen);
    EXPECT_EQ(ScreenRow(s.screen, 0).substr(0, 15), "Callers: 4 of 7");
    // The highlight stays on its record while it is shown; Ctrl-R brings
    // the last where back; an empty answer shows all again.
    Keys(&s, "/Marked\r", "Callers: 1 of 7", 0);
    EXPECT_EQ(Shown(s), (std::vector<unsigned>{3}));
    Keys(&s, "/\x12 OR TimesCalled > 50\r", "Callers: 2 of 7", 0);
    EXPECT_EQ(Shown(s), (std::vector<unsigned>{3, 4}));
    EXPECT_EQ(HighlightedRecord(s), 3u);
    Keys(&s, "/\r", "Callers: 7 of 7, by record number", 0);
    EXPECT_EQ(Padded("Callers: 7 of 7, by record number", 80), ScreenRow(s.screen, 0));
    EXPECT_EQ(Shown(s).size(), 7u);
    EXPECT_EQ(HighlightedRecord(s), 3u);
    Keys(&s, "q", "Command:", 0);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
}

TEST_F(CallerList, FindGoesRoundTheEnd) {
    Start(SortBoard());
    Open("Callers: 7 of 7");
    struct Step {
        const char* keys;
        unsigned chosen;
        const char* said;  // on row 0, "" for the counts
    };
    const Step steps[] = {
        {"\x1b[F", 7, ""},
        {"fann\r", 2, ""},            // round the end to the top
        {"f\x12\r", 3, ""},           // Ctrl-R: the last text again
        {"fb?b\r", 1, ""},
        {"fnobody\r", 1, "Cant Find It"},
        {"\x1b[A", 1, ""},
        {"fbob\r", 1, "Cant Find It"},  // only the line it starts on
        {"fRSZ\x1b", 1, "Cancelled"},
        {"fRSZ\r", 6, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        if (*step.said) {
            Keys(&s, step.keys, step.said, 0);
        } else {
            ASSERT_TRUE(KeysUntilOn(&s, step.keys, step.chosen)) << ScreenText(s.screen);
            ASSERT_TRUE(PtyWaitForText(&s, "Callers: 7 of 7", 0)) << ScreenText(s.screen);
        }
        EXPECT_EQ(HighlightedRecord(s), step.chosen) << ScreenText(s.screen);
    }
    // An empty answer looks for nothing.
    Keys(&s, "f", "Find: ", 0);
    Keys(&s, "\r", "Callers: 7 of 7", 0);
    EXPECT_EQ(HighlightedRecord(s), 6u);
    Keys(&s, "\r", "RECORD #6 ", 10);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
}

// L saves a changed record first, as moving does; a new caller not yet in
// the file is left as it is, the highlight on the last line.
TEST_F(CallerList, SavesAChangedRecordFirst) {
    Start(SortBoard());
    Keys(&s, "c\x18" "austin tx\r", "CITY: Austin Tx");
    Keys(&s, "d", "MARKED DELETED", 10);
    Open("Callers: 7 of 7");
    std::string line = ScreenRow(s.screen, FirstRow);
    EXPECT_EQ(line.substr(0, 6), "    1*") << line;
    EXPECT_NE(line.find("Austin Tx"), std::string::npos) << line;
    std::vector<UserRecord> file = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(file.size(), 7u);
    EXPECT_EQ(TEXT(file[0], City), "Austin Tx");
    EXPECT_EQ(Word(file[0].Flags), DeletedFlag);
    Keys(&s, "\x1b", "Command:", 0);
    EXPECT_EQ(Cells(s, 10, 53, 25), "           MARKED DELETED");

    Keys(&s, "e", "RECORD #8 ", 10);
    Open("Callers: 7 of 7");
    EXPECT_EQ(HighlightedRecord(s), 7u);
    Keys(&s, "\x1b", "Command:", 0);
    ASSERT_TRUE(PtyWaitForText(&s, "RECORD #8 ", 10)) << ScreenText(s.screen);
    EXPECT_EQ(ReadCallerFile(scratch.Path("user.bbs")).size(), 7u);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
}

TEST_F(CallerList, FollowsTheBoardsAppendAndRewrite) {
    Start(SortBoard());
    Open("Callers: 7 of 7");
    Keys(&s, "t", "by times called", 0);
    ASSERT_EQ(HighlightedRecord(s), 1u);  // after 4, 2 and 5
    // A caller appended while the list waits: it is read again by itself.
    ASSERT_EQ(RunBoard(scratch.Path("user.bbs"), {"append", "Newt Newman"}), 0);
    ASSERT_TRUE(PtyWaitForText(&s, "Callers: 8 of 8, by times called", 0, 4000)) << ScreenText(s.screen);
    EXPECT_NE(ScreenText(s.screen).find("Newt Newman"), std::string::npos);
    EXPECT_EQ(Shown(s), (std::vector<unsigned>{4, 2, 5, 1, 3, 8, 6, 7}));
    EXPECT_EQ(HighlightedRecord(s), 1u);
    // The board's write moves record 3 below record 8; the key typed at
    // once acts on the list as the file has it, the highlight still on
    // record 1, so Down goes to record 8 (on the list as it was, to 3).
    ASSERT_EQ(RunBoard(scratch.Path("user.bbs"), {"set", "3", "TimesCalled", "0"}), 0);
    ASSERT_TRUE(KeysUntilOn(&s, "\x1b[B", 8)) << ScreenText(s.screen);
    EXPECT_EQ(Shown(s), (std::vector<unsigned>{4, 2, 5, 1, 8, 3, 6, 7}));
    Keys(&s, "q", "Command:", 0);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
}

}  // namespace
