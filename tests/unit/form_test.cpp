// The fixed form as the operator sees it on a 24 x 80 terminal: every row of
// the two boxes, the summary drawn from the command table, banner and
// labels, and the status line set into the top border, where a short
// message must not leave parts of a longer one, and a note added behind a
// message must stay within it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/editor.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/scripted_console.h"

namespace {

// Writes text into row at column, as the terminal would.
std::string Put(std::string row, int column, const std::string& text) {
    row.replace(size_t(column), text.size(), text);
    return row;
}

std::string Border(const std::string& title = "") {
    std::string row = "+" + std::string(78, '-') + "+";
    return title.empty() ? row : Put(row, 30, title);
}

std::string Side(int column = 0, const std::string& text = "") {
    return Put("|" + std::string(78, ' ') + "|", column, text);
}

// The screen as the form leaves it, rows 0 to 23.
std::vector<std::string> ExpectedForm() {
    std::vector<std::string> rows(24, std::string(80, ' '));
    rows[1] = Border();
    rows[2] = Side(2, "+ ... Next          - ... Previous    B ... Beginning     Z ... End");
    rows[3] = Side(2, "N ... Name          C ... City        P ... Password      V ... Privelege");
    rows[4] = Side(2, "F ... Find a Name   D ... Delete      O ... Delete Old    ! ... Purge Deleted");
    rows[5] = Side(2, "M ... Msg Area      K ... File Area   A ... Pick Recd #   $ ... Set Credit");
    rows[6] = Put(Side(2, "E ... Enter New     Q ... Quit        ? ... Help"), 58, "I ... Next Deleted");
    rows[7] = Put(Put(Put(Side(2, "U ... Undelete"), 22, "R ... Revert"), 38, "L ... List Callers"), 58,
                  "H ... History");
    rows[8] = Border(" COMMANDS ");
    rows[9] = Border();
    const char* labels[] = {
        "RECORD #",
        "FIRST CALLED:                        LAST CALLED:",
        "TIMES CALLED:",
        "NAME:",
        "PASSWORD:",
        "CITY:",
        "MSG AREA:         FILE AREA:",
        "UPLOADED:         DOWNLOADED:",
        "CREDIT:           DEBIT",
        "PRIVELEGE:",
    };
    for (int i = 0; i < 10; ++i) rows[size_t(10 + i)] = Side(8, labels[i]);
    rows[20] = Border(" USER RECORD ");
    return rows;
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        InitTerminalGeometry();
        screen = NewScreen();
    }
    void TearDown() override { FreeScreen(screen); }
    void Show() {
        FeedScreen(screen, ConsoleOutput());
        ClearConsoleOutput();
    }
    TermScreen* screen = nullptr;
};

TEST_F(FormTest, DrawsEveryRowExactly) {
    DrawEditorForm();
    Show();
    std::vector<std::string> expected = ExpectedForm();
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(ScreenRow(screen, row), expected[size_t(row)]) << "row " << row;
    // The labels' own columns, as the record display relies on them.
    EXPECT_EQ(ScreenRow(screen, 11).substr(45, 12), "LAST CALLED:");
    EXPECT_EQ(ScreenRow(screen, 16).substr(26, 10), "FILE AREA:");
    EXPECT_EQ(ScreenRow(screen, 17).substr(26, 11), "DOWNLOADED:");
    EXPECT_EQ(ScreenRow(screen, 18).substr(26, 5), "DEBIT");
}

// The help viewer leaves text all over the lower rows; redrawing the form
// must clear rows 9 to 22 and leave the rows it does not draw alone.
TEST_F(FormTest, RedrawClearsTheRecordAreaOnly) {
    for (int row = 0; row < 24; ++row) {
        MoveCursor(row, 0);
        PutString(std::string(80, 'X').c_str());
    }
    Show();
    DrawEditorForm();
    Show();
    std::vector<std::string> expected = ExpectedForm();
    for (int row = 9; row <= 22; ++row)
        EXPECT_EQ(ScreenRow(screen, row), expected[size_t(row)]) << "row " << row;
    EXPECT_EQ(ScreenRow(screen, 0), std::string(80, 'X'));
    EXPECT_EQ(ScreenRow(screen, 23), std::string(80, 'X'));
    // Rows 2 to 7 keep what lay between the summary and the right border.
    std::string row6 = Put(std::string(80, 'X'), 2, "E ... Enter New     Q ... Quit        ? ... Help");
    row6 = Put(row6, 58, "I ... Next Deleted");
    row6[0] = row6[79] = '|';
    EXPECT_EQ(ScreenRow(screen, 6), row6);
}

TEST_F(FormTest, ShortMessageAfterLongOneLeavesNoTrace) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    } cases[] = {
        {"BannerThenEnd", "Zarn's Sysop Utility 10 July 84", "End"},
        {"PositionThenNext", "Position to Record Number", "Next"},
        {"RefusalThenEnd", "Purge refused: over 65535 recds", "End"},
        {"SameLength", "First One", "Last  One"},
        // A purge failure names the file, up to 24 characters of it.
        {"FailureThenEnd", "Cant remove abcdefghijklmnopqrstuvwx", "End"},
        {"FailureThenEmpty", "Cant replace abcdefghijklmnopqrstuvwx", ""},
    };
    for (const Case& c : cases) {
        DrawEditorForm();
        ShowStatus(c.first);
        ShowStatus(c.second);
        Show();
        std::string expected = Put(Border(), 10, std::string(" ") + c.second + " ");
        EXPECT_EQ(ScreenRow(screen, 1), expected) << c.name;
    }
}

TEST_F(FormTest, LongestMessageStopsBeforeTheCorner) {
    DrawEditorForm();
    std::string longest(38, 'M');
    ShowStatus(longest.c_str());
    Show();
    EXPECT_EQ(ScreenRow(screen, 1), Put(Border(), 10, " " + longest + " "));
    EXPECT_EQ(ScreenRow(screen, 2), ExpectedForm()[2]);
}

// A note behind the last message: "; " between them, the message cut
// where both would not fit, the note always whole.
TEST_F(FormTest, NoteFollowsTheMessageWithinTheLine) {
    const std::string note = "merged with board's update";
    struct Case {
        const char* name;
        std::string message;
        std::string shown;
    } cases[] = {
        {"Short", "Next", "Next; " + note},
        {"Empty", "", note},
        {"JustFits", std::string(39, 'M'), std::string(39, 'M') + "; " + note},
        {"CutShort", std::string(50, 'M'), std::string(39, 'M') + "; " + note},
    };
    for (const Case& c : cases) {
        DrawEditorForm();
        ShowStatus(c.message.c_str());
        AddToStatus(note.c_str());
        Show();
        EXPECT_EQ(ScreenRow(screen, 1), Put(Border(), 10, " " + c.shown + " ")) << c.name;
        EXPECT_EQ(ScreenRow(screen, 2), ExpectedForm()[2]) << c.name;
    }
}

TEST_F(FormTest, StatusKeepsTheRestOfTheScreen) {
    DrawEditorForm();
    Show();
    ShowStatus("Saving First");
    Show();
    std::vector<std::string> expected = ExpectedForm();
    for (int row = 0; row < 24; ++row) {
        if (row == 1) continue;
        EXPECT_EQ(ScreenRow(screen, row), expected[size_t(row)]) << "row " << row;
    }
    // The cursor stands behind the dashes, not on another row.
    EXPECT_EQ(ScreenCursor(screen).row, 1);
}

TEST_F(FormTest, BoxOnOtherRows) {
    DrawBox(3, 5);
    Show();
    EXPECT_EQ(ScreenRow(screen, 3), Border());
    EXPECT_EQ(ScreenRow(screen, 4), Side());
    EXPECT_EQ(ScreenRow(screen, 5), Border());
    EXPECT_EQ(ScreenRow(screen, 2), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(screen, 6), std::string(80, ' '));
}

}  // namespace
