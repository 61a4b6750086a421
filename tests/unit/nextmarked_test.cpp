// The walk to the next record marked deleted (the "i" command): where it
// stops, what the status line says when it does, and that it always ends.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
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
#include "userfile/record.h"

namespace {

class NextMarkedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        SetElapsedMillis(0, 1000);
        InitTerminalGeometry();
        ASSERT_TRUE(WriteBoard(&Disk, {}));
        Path = Disk.Path;
    }
    void TearDown() override {
        RemoveBoard(&Disk);
        SetElapsedMillis(0, 0);
    }

    // Five callers; the numbers in marked carry the delete mark.
    std::vector<UserRecord> Board(const std::set<int>& marked) {
        const char* names[] = {"Ann One", "Bob Two", "Cal Three", "Dee Four", "Eve Five"};
        std::vector<UserRecord> records;
        for (int n = 1; n <= 5; ++n)
            records.push_back(MakeCaller(names[n - 1], "Troy, NY", "01 Dec 26  10:00:00", Normal, 0,
                                         marked.count(n) ? 1 : 0));
        return records;
    }
    void OpenOn(const std::vector<UserRecord>& records, uint16_t n) {
        ASSERT_TRUE(OpenBoardOn(&Disk, records, n));
    }
    void CloseFile() { CloseBoardFile(&Disk); }

    BoardOnDisk Disk;
    std::string Path;
};

TEST_F(NextMarkedTest, StopsOnTheNextMarkedRecord) {
    struct Case {
        const char* label;
        std::set<int> marked;
        uint16_t start;
        uint16_t stop;
        std::vector<std::string> messages;
    } cases[] = {
        {"later in the file", {4}, 1, 4, {"Recd #2", "Recd #3"}},
        {"the very next record, no message", {2, 4}, 1, 2, {}},
        {"wraps past the end", {2}, 4, 2, {"Recd #5", "Recd #1"}},
        {"the start's own mark is passed over", {3, 5}, 3, 5, {"Recd #4"}},
        {"none marked: back on the start", {}, 3, 3, {"Recd #4", "Recd #5", "Recd #1", "Recd #2"}},
        {"only the start marked", {3}, 3, 3, {"Recd #4", "Recd #5", "Recd #1", "Recd #2"}},
        {"from an unwritten record, none marked", {}, 6, 5,
         {"Recd #1", "Recd #2", "Recd #3", "Recd #4", "Recd #5"}},
        {"from an unwritten record, one marked", {3}, 6, 3, {"Recd #1", "Recd #2"}},
    };
    for (const Case& c : cases) {
        // A fresh terminal each time, so the last case's message is not
        // on the status line already.
        ResetConsole();
        SetElapsedMillis(0, 1000);
        std::vector<UserRecord> records = Board(c.marked);
        OpenOn(records, c.start);
        // The form's copy is not the file's: the stop must be read afresh.
        if (c.start <= records.size()) {
            SET_TEXT(Disk.Form.Record, Name, "Scribbled");
            Disk.Form.AsRead = Disk.Form.Record;
        }
        ClearConsoleOutput();
        NextMarkedCommand(&Disk.Form);
        EXPECT_EQ(Disk.Form.Number, c.stop) << c.label;
        EXPECT_TRUE(SameBytes(Disk.Form.Record, records[c.stop - 1])) << c.label;
        EXPECT_EQ(StatusMessages(), c.messages) << c.label;
        EXPECT_EQ(ReadFileBytes(Path),
                  std::string((const char*)records.data(), records.size() * RecordSize))
            << c.label;
    }
}

TEST_F(NextMarkedTest, PacedProgressStillEndsOnTheRecordBefore) {
    // With the clock standing still only the first message is drawn while
    // walking, and no later look at the keyboard sends it; the one naming
    // the record before the stop follows at the end.
    SetElapsedMillis(5000, 0);
    OpenOn(Board({5}), 1);
    NextMarkedCommand(&Disk.Form);
    EXPECT_EQ(Disk.Form.Number, 5);
    std::vector<std::string> expected = {"Recd #4"};
    EXPECT_EQ(StatusMessages(), expected);
}

TEST_F(NextMarkedTest, EmptyFileReadsNothing) {
    OpenOn({}, 1);
    UserRecord before = Disk.Form.Record;
    NextMarkedCommand(&Disk.Form);
    EXPECT_EQ(Disk.Form.Number, 1);
    EXPECT_TRUE(SameBytes(Disk.Form.Record, before));
    EXPECT_TRUE(StatusMessages().empty());
}

TEST_F(NextMarkedTest, SavesFirstAndStopsOnEsc) {
    // Record 1's mark is saved first; Esc typed ahead stops the walk on
    // record 2, the one being looked at, though record 4 is marked.
    ASSERT_TRUE(WriteCallerFile(Path, Board({4})));
    ScriptKeys("di\033");
    ScriptPause();
    EXPECT_EQ(RunEditor(Path, "", &Disk.Form), 0);
    EXPECT_EQ(Disk.Form.Number, 2);
    std::vector<std::string> messages = StatusMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Saving First");
    EXPECT_EQ(Word(ReadCallerFile(Path)[0].Flags), 1u);
}

TEST_F(NextMarkedTest, FromANewRecordEnteredInTheEditor) {
    ASSERT_TRUE(WriteCallerFile(Path, Board({2})));
    ScriptKeys("ei");
    EXPECT_EQ(RunEditor(Path, "", &Disk.Form), 0);
    EXPECT_EQ(Disk.Form.Number, 2);
    EXPECT_STREQ(Disk.Form.Record.Name, "Bob Two");
    EXPECT_EQ(ReadCallerFile(Path).size(), 5u);
}

}  // namespace
