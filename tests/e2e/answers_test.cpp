// The built sysop asking its questions: each answer starts from the field's
// value (or empty where there is none to show) with the cursor behind it,
// Enter on it keeps the record as it was, and a lone Esc gives the command
// up in every prompt, the purge's question too; F1 asks for help as ? does
// and F10 quits as Q does. The screen is read through the terminal model
// and the file compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/vterm_screen.h"
#include "tools/callerfile.h"

namespace {

// Record 1 has a value in every field an answer starts from; record 2 is
// marked, so the purge asks its question.
std::vector<UserRecord> TwoCallers() {
    UserRecord ann = MakeCaller("Ann Able", "Waco Tx", "01 Jan 20  10:00:00", Normal, 200);
    SetWord(ann.MsgArea, 4);
    SetWord(ann.FileArea, 12);
    SetWord(ann.Debit, 150);
    return {ann, MakeCaller("Bob Brown", "Reno Nv", "01 Jan 20  10:00:00", Normal, 0, DeletedFlag)};
}

std::string Status(const PtySession& s) {
    std::string row = ScreenRow(s.screen, 1);
    size_t end = row.find(" -", 11);
    return row.substr(11, end == std::string::npos ? std::string::npos : end - 11);
}

TEST(Answers, StartFromTheValueEnterKeepsEscCancels) {
    const std::string level = "Privelege (Twit, Disgrace, Normal, Priveleged, Extra, Sysop): ";
    struct Case {
        const char* name;
        const char* command;
        std::string shown;   // row 0 once the command asks
        const char* answer;  // typed in one go; an Esc at its end stands alone
        const char* status;  // afterwards: a kept answer says nothing, so the last message stays
    } cases[] = {
        {"NameEnter", "n", "Name: Ann Able", "\r", "Zarn's Sysop Utility 10 July 84"},
        {"NameEsc", "n", "Name: Ann Able", "\x18" "bob\x1b", "Cancelled"},
        {"CityEnter", "c", "City, ST: Waco Tx", "\r", "Cancelled"},
        {"CityEsc", "c", "City, ST: Waco Tx", "\bx\x1b", "Cancelled"},
        {"PasswordEnter", "p", "Password: ", "\r", "Password unchanged"},
        {"PasswordEsc", "p", "Password: ", "new\x1b", "Cancelled"},
        {"PrivilegeEnter", "v", level, "\r", "Change Privelege"},
        {"PrivilegeEsc", "v", level, "s\x1b", "Cancelled"},
        {"MsgAreaEnter", "m", "Enter Area Number 1 - N: 4", "\r", "Change Default Msg Area"},
        {"MsgAreaEsc", "m", "Enter Area Number 1 - N: 4", "\x18" "9\x1b", "Cancelled"},
        {"FileAreaEnter", "k", "Enter Area Number 1 - N: 12", "\r", "Change Default File Area"},
        {"FileAreaEsc", "k", "Enter Area Number 1 - N: 12", "3\x1b", "Cancelled"},
        {"CreditEsc", "$", "Enter add'tl credit (dollars): ", "=5\x1b", "Cancelled"},
        {"PickEsc", "a", "Enter Record Number 1 - N: ", "2\x1b", "Cancelled"},
        {"FindEsc", "f", "Who to look for: ", "bob\x1b", "Cancelled"},
        {"MarkOldEsc", "o", "Delete Users how many days old: ", "30\x1b", "Cancelled"},
        {"PurgeEsc", "!", "Purge 1 of 2 recds? (Y/N) ", "\x1b", "Cancelled"},
    };
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), TwoCallers()));
    const std::string original = ReadFileBytes(scratch.Path("user.bbs"));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys(&s, c.command, c.shown, 0);
        EXPECT_EQ(ScreenRow(s.screen, 0), Padded(c.shown, 80));
        EXPECT_EQ(ScreenCursor(s.screen).row, 0);
        EXPECT_EQ(ScreenCursor(s.screen).col, int(c.shown.size()));
        Keys(&s, c.answer, "Command:", 0);
        EXPECT_EQ(Cells(s, 0, 0, 10), "Command:  ");
        EXPECT_EQ(Status(s), c.status);
        EXPECT_EQ(Cells(s, 10, 16, 5), "1    ");
        EXPECT_EQ(Cells(s, 10, 53, 7), "       ") << "CHANGED after " << c.name;
        EXPECT_EQ(Cells(s, 13, 14, 9), "Ann Able ");
        EXPECT_EQ(Cells(s, 15, 14, 8), "Waco Tx ");
    }
    Keys(&s, "q");
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    // Nothing was saved: a "Saving First" would give way to the command's
    // message before the screen is sent, so the file's bytes tell it.
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), original);
}

// An answer edited from the value reaches the file as the sysop left it.
TEST(Answers, EditedFromTheValue) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    std::vector<UserRecord> callers = TwoCallers();
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), callers));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    // A typo fixed at the end, not the name typed again.
    Keys(&s, "n\b\b\b\bbott\r", "Ann Bott ", 13);
    Keys(&s, "k\b5\r", "15   ", 16);
    EXPECT_EQ(Cells(s, 10, 53, 7), "CHANGED");
    Keys(&s, "q");
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    std::vector<UserRecord> after = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(after.size(), 2u);
    EXPECT_STREQ(after[0].Name, "Ann Bott");
    EXPECT_EQ(Word(after[0].FileArea), 15u);
    EXPECT_EQ(Word(after[0].MsgArea), 4u);
}

// F1 asks which command as ? does, in both forms terminals send; F10 ends
// the editor as Q does, saving the change first.
TEST(FunctionKeys, F1AsksForHelpAndF10Quits) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), TwoCallers()));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    for (const char* f1 : {"\x1bOP", "\x1b[11~"}) {
        SCOPED_TRACE(f1 + 1);
        Keys(&s, f1, "Help with what command (? for general help): ", 0);
        Keys(&s, "\r", "Command:", 0);
    }
    Keys(&s, "d", " Deleted ", 1);
    Keys(&s, "\x1b[21~");
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    ExpectCookedModes(s);
    std::vector<UserRecord> after = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(Word(after[0].Flags), unsigned(DeletedFlag));
}

}  // namespace
