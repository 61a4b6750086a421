// Marking old callers deleted: who is marked and who is spared, what the
// pass writes back, its count, and the answers that abort it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/editor.h"
#include "screen/help.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/harness/scratch_dir.h"
#include "tests/support/board.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tests/support/status.h"
#include "tools/callerfile.h"
#include "userfile/markold.h"
#include "userfile/record.h"
#include "userfile/stamp.h"

namespace {

// Today is 22 Dec 2026 (the scripted clock's default).
const char* const Days31 = "21 Nov 26  23:59:59";
const char* const Days30 = "22 Nov 26  00:00:01";
const char* const LongAgo = "05 Mar 84  09:07:03";

struct Caller {
    const char* label;
    UserRecord record;
    unsigned flagsAfter;  // Flags in the file after a pass with 30 days
};

// Record 1 is the one the pass starts on.
std::vector<Caller> Board() {
    UserRecord noDate = MakeCaller("No Date", "Troy, NY", LongAgo, Normal, 0, 1);
    noDate.LastCalled[0] = 0;  // emptied the way a new record's stamp is
    return {
        {"current record, old and flagged 6", MakeCaller("Cur Rent", "A, B", LongAgo, Normal, 0, 6), 6},
        {"31 days old", MakeCaller("Old Enough", "A, B", Days31), 1},
        {"30 days old, marked before", MakeCaller("Not Yet", "A, B", Days30, Normal, 0, 1), 0},
        {"old with credit", MakeCaller("Has Credit", "A, B", LongAgo, Normal, 500), 0},
        {"old with negative credit", MakeCaller("Owes Us", "A, B", LongAgo, Normal, -1, 1), 0},
        {"old sysop, marked before", MakeCaller("The Sysop", "A, B", LongAgo, Sysop, 0, 1), 0},
        {"old above sysop", MakeCaller("Super Sysop", "A, B", LongAgo, 11), 0},
        {"old twit", MakeCaller("A Twit", "A, B", LongAgo, Twit), 1},
        {"old extra, flags 6", MakeCaller("Extra Old", "A, B", LongAgo, Extra, 0, 6), 7},
        {"young, flags 6", MakeCaller("Young Six", "A, B", Days30, Normal, 0, 6), 0},
        {"no date of a last call", noDate, 0},
        {"old level 9", MakeCaller("Nine Old", "A, B", LongAgo, 9, 0, 1), 1},
        {"young, unmarked", MakeCaller("Fresh One", "A, B", "22 Dec 26  08:00:00"), 0},
    };
}
const unsigned BoardMarked = 4;   // records with bit 0 set in flagsAfter, but record 1
const unsigned BoardChanged = 8;  // records whose Flags the first pass changes

class MarkOldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        SetFixedClock({2026, 12, 22, 10, 30, 0});
        SetElapsedMillis(0, 1000);
        InitTerminalGeometry();
        WriteDateStamp(TodayStamp);
        ASSERT_TRUE(WriteBoard(&Disk, {}));
        Path = Disk.Path;
        Callers = Board();
        for (const Caller& c : Callers) Records.push_back(c.record);
    }
    void TearDown() override {
        RemoveBoard(&Disk);
        SetElapsedMillis(0, 0);
    }

    void OpenOn(uint16_t n, int mode = OpenReadWrite) {
        ASSERT_TRUE(OpenBoardOn(&Disk, Records, n, mode));
    }
    void Reopen(int mode) {
        CloseFile();
        Disk.Form.File = FileOpen(Path.c_str(), mode);
        Disk.Form.Path = Path;
        ASSERT_GE(Disk.Form.File, 0);
    }
    void CloseFile() { CloseBoardFile(&Disk); }

    // Every record of the file is the board's record with its new flags.
    void ExpectMarksInFile(const char* when) {
        std::vector<UserRecord> after = ReadCallerFile(Path);
        ASSERT_EQ(after.size(), Callers.size()) << when;
        for (size_t i = 0; i < after.size(); ++i) {
            UserRecord expected = Callers[i].record;
            SetWord(expected.Flags, Callers[i].flagsAfter);
            EXPECT_TRUE(SameBytes(after[i], expected))
                << when << ": " << Callers[i].label << ", flags " << Word(after[i].Flags);
        }
    }

    BoardOnDisk Disk;
    std::string Path;
    std::vector<Caller> Callers;
    std::vector<UserRecord> Records;
};

TEST_F(MarkOldTest, MarksOldCallersAndClearsTheOthers) {
    OpenOn(1);
    MarkOldFrom(&Disk.Form, 30);
    ExpectMarksInFile("first pass");
    EXPECT_EQ(LastStatus(), "Marked " + std::to_string(BoardMarked) + " as deleted");
    // Back on the start record, as the file holds it.
    EXPECT_EQ(Disk.Form.Number, 1);
    EXPECT_TRUE(SameBytes(Disk.Form.Record, Records[0]));
    EXPECT_FALSE(RecordChanged(Disk.Form));

    // Every record but the start is looked at once, in file order; the
    // last one's message gives way to the count before it is sent.
    std::vector<std::string> messages = StatusMessages();
    std::vector<std::string> expected;
    for (size_t n = 2; n < Callers.size(); ++n) expected.push_back("Checking Recd #" + std::to_string(n));
    expected.push_back(LastStatus());
    EXPECT_EQ(messages, expected);

    // A second pass finds the same callers and counts them again.
    ClearConsoleOutput();
    MarkOldFrom(&Disk.Form, 30);
    ExpectMarksInFile("second pass");
    EXPECT_EQ(LastStatus(), "Marked " + std::to_string(BoardMarked) + " as deleted");
}

TEST_F(MarkOldTest, WritesOnlyTheRecordsItChanges) {
    // On a file open for reading only every write fails, so the message
    // tells how many records the pass tried to write back.
    OpenOn(1, OpenRead);
    MarkOldFrom(&Disk.Form, 30);
    EXPECT_EQ(LastStatus(), "Marked " + std::to_string(BoardMarked) + ", " +
                                std::to_string(BoardChanged) + " not saved");
    for (size_t i = 0; i < Records.size(); ++i)
        EXPECT_TRUE(SameBytes(ReadCallerFile(Path)[i], Records[i])) << Callers[i].label;

    // Once the marks are in the file, a pass has nothing to write.
    CloseFile();
    OpenOn(1);
    MarkOldFrom(&Disk.Form, 30);
    Reopen(OpenRead);
    Disk.Form.Number = 1;
    ClearConsoleOutput();
    MarkOldFrom(&Disk.Form, 30);
    EXPECT_EQ(LastStatus(), "Marked " + std::to_string(BoardMarked) + " as deleted");
    ExpectMarksInFile("pass on a read-only file");
}

TEST_F(MarkOldTest, StartedPastTheEndTakesOnePass) {
    OpenOn(uint16_t(Records.size() + 1));
    MarkOldFrom(&Disk.Form, 30);
    // Now record 1 is examined too: old, flags 6, so it becomes 7.
    Callers[0].flagsAfter = 7;
    ExpectMarksInFile("one pass");
    EXPECT_EQ(LastStatus(), "Marked " + std::to_string(BoardMarked + 1) + " as deleted");
    std::vector<std::string> messages = StatusMessages();
    // The last record's message gives way to the count before it is sent.
    EXPECT_EQ(messages.size(), Records.size());
    EXPECT_EQ(messages.front(), "Checking Recd #1");
    // It ends on the last record read, with that record in the buffer.
    EXPECT_EQ(Disk.Form.Number, Records.size());
    EXPECT_STREQ(Disk.Form.Record.Name, Records.back().Name);
}

TEST_F(MarkOldTest, EmptyFileReadsNothing) {
    Records.clear();
    OpenOn(1);
    UserRecord before = Disk.Form.Record;
    MarkOldFrom(&Disk.Form, 30);
    std::vector<std::string> expected = {"Marked 0 as deleted"};
    EXPECT_EQ(StatusMessages(), expected);
    EXPECT_EQ(Disk.Form.Number, 1);
    EXPECT_TRUE(SameBytes(Disk.Form.Record, before));
    EXPECT_EQ(ReadFileBytes(Path), "");
}

TEST_F(MarkOldTest, CommandAbortsBelowTwoDays) {
    struct Case {
        const char* label;
        const char* answer;
        std::string status;
    } cases[] = {
        {"zero", "0", "Aborted"},
        {"one", "1", "Aborted"},
        {"empty answer", "", "Aborted"},
        {"negative as 16 bits", "40000", "Aborted"},
        {"not a number", "abc", "Aborted"},
        {"thirty days", "30", "Marked " + std::to_string(BoardMarked) + " as deleted"},
    };
    for (const Case& c : cases) {
        ResetConsole();
        ASSERT_TRUE(WriteCallerFile(Path, Records));
        ScriptKeys(std::string("o") + c.answer + "\r");
        EXPECT_EQ(RunEditor(Path, "", &Disk.Form), 0) << c.label;
        EXPECT_EQ(LastStatus(), c.status) << c.label;
        if (c.status == "Aborted") {
            EXPECT_EQ(ReadFileBytes(Path), std::string((const char*)Records.data(),
                                                       Records.size() * RecordSize))
                << c.label;
        } else {
            ExpectMarksInFile(c.label);
        }
    }
}

TEST_F(MarkOldTest, CommandSavesFirstAndEscStopsThePass) {
    // The changed record 1 is saved before the pass; the Esc typed ahead
    // stops it on record 2 before anything is examined.
    ASSERT_TRUE(WriteCallerFile(Path, Records));
    ScriptKeys("d" "o30\r\033");
    ScriptPause();
    EXPECT_EQ(RunEditor(Path, "", &Disk.Form), 0);
    std::vector<std::string> messages = StatusMessages();
    ASSERT_GE(messages.size(), 3u);
    std::vector<std::string> tail(messages.end() - 3, messages.end());
    // "Saving First" gives way to the command's own message.
    std::vector<std::string> expected = {"Deleted", "Mark Old Users as Deleted",
                                         "Marked 0 as deleted"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(Disk.Form.Number, 2);
    std::vector<UserRecord> after = ReadCallerFile(Path);
    ASSERT_EQ(after.size(), Records.size());
    EXPECT_EQ(Word(after[0].Flags), 7u);  // 6 with the delete mark
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_TRUE(SameBytes(after[i], Records[i])) << Callers[i].label;
}

}  // namespace
