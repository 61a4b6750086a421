// What a walk and a navigation key send to the terminal: bounded bytes, one
// write per key, only what changed on a move, and the same final screen
// however the progress is paced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/formstate.h"
#include "screen/help.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tests/support/status.h"
#include "tests/support/testfiles.h"
#include "tools/callerfile.h"

namespace {

const unsigned BigFile = 65535;

class OutputBudget : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch.dir;
        path = dir + "/user.bbs";
        ResetConsole();
        SetElapsedMillis(0, 0);
    }
    void TearDown() override {
        SetElapsedMillis(0, 0);
    }
    void WriteBigFile(unsigned markedRecord = 0) {
        std::vector<UserRecord> records(BigFile, MakeCaller("Jan Brown", "Waco Tx", "01 Jan 25  10:00:00"));
        if (markedRecord) SetWord(records[markedRecord - 1].Flags, DeletedFlag);
        ASSERT_TRUE(WriteCallerFile(path, records));
    }
    // The screen after feeding everything the editor sent.
    std::string StatusRow() {
        TermScreen* screen = NewScreen();
        FeedScreen(screen, ConsoleOutput());
        std::string row = ScreenRow(screen, 1);
        FreeScreen(screen);
        return row;
    }
    Scratch scratch;
    std::string dir, path;
};

TEST_F(OutputBudget, FullFindSendsLittleAndEndsOnTheUsualScreen) {
    WriteBigFile();
    ScriptKeys("f");
    ScriptKeys("Nobody\r");
    RunEditor(path);
    // From the wait for the answer's last key to the wait after the walk.
    const std::vector<KeyWait>& waits = KeyWaits();
    ASSERT_GE(waits.size(), 2u);
    size_t walk = waits.back().Bytes - waits[waits.size() - 2].Bytes;
    EXPECT_GT(walk, 0u);
    EXPECT_LE(walk, 65536u);
    // The message, framed by blanks, then the border's dashes to the corner.
    EXPECT_EQ(StatusRow(), "+--------- Cant Find It " + std::string(55, '-') + "+");
}

TEST_F(OutputBudget, ProgressIsPacedByTheClock) {
    WriteBigFile();
    // Each clock reading moves on by 1 ms: the walk seems to take about 65 s,
    // long enough to be drawn at about thirty messages a second.
    SetElapsedMillis(0, 1);
    ScriptKeys("f");
    ScriptKeys("Nobody\r");
    RunEditor(path);
    size_t drawn = 0;
    for (const std::string& message : StatusMessages())
        if (message.compare(0, 16, "Searching Recd #") == 0) ++drawn;
    EXPECT_GE(drawn, 65535u / 34);
    EXPECT_LE(drawn, 65535u / 33 + 2);
}

TEST_F(OutputBudget, NextMarkedEndsOnTheRecordBeforeIt) {
    // Record 40000 is marked; the walk from record 1 stops there and the
    // status line names the record before it, drawn or held back.
    WriteBigFile(40000);
    ScriptKeys("i");
    RunEditor(path);
    EXPECT_NE(StatusRow().find(" Recd #39999 "), std::string::npos) << StatusRow();
}

TEST_F(OutputBudget, NavigationKeyIsOneSmallWrite) {
    std::vector<UserRecord> records = {MakeCaller("Ann Able", "Ames Ia", "01 Jan 25  10:00:00"),
                                       MakeCaller("Bob Baker", "Boise Id", "02 Feb 25  11:00:00")};
    ASSERT_TRUE(WriteCallerFile(path, records));
    ScriptKeys("+");
    ScriptKeys("-");
    ScriptKeys("+");
    RunEditor(path);
    // Waits: for "+", for "-", for "+", then the one that finds the end.
    const std::vector<KeyWait>& waits = KeyWaits();
    ASSERT_GE(waits.size(), 4u);
    for (size_t key = 0; key < 3; ++key) {
        EXPECT_EQ(waits[key + 1].Writes - waits[key].Writes, 1) << "key " << key;
        EXPECT_LE(waits[key + 1].Bytes - waits[key].Bytes, 200u) << "key " << key;
    }
}

// The caller list over the largest file: opened in one write of at most
// 4 KB, and each move of the highlight one write of at most 200 bytes
// (the two lines whose highlight changes), a page at most a screen.
TEST_F(OutputBudget, TheCallerListSendsLittleOverTheLargestFile) {
    WriteBigFile();
    const char* const keys[] = {"l", "\033[B", "\033[B", "\033[A", "\033[6~", "\033[B", "\033[5~"};
    for (const char* key : keys) ScriptKeys(key);
    RunEditor(path);
    // Waits: the command prompt's, then one after each key.
    const std::vector<KeyWait>& waits = KeyWaits();
    ASSERT_GE(waits.size(), 1 + sizeof keys / sizeof keys[0]);
    const size_t limits[] = {4096, 200, 200, 200, 4096, 200, 4096};
    for (size_t key = 0; key < sizeof keys / sizeof keys[0]; ++key) {
        size_t bytes = waits[key + 1].Bytes - waits[key].Bytes;
        EXPECT_EQ(waits[key + 1].Writes - waits[key].Writes, 1) << "key " << key;
        EXPECT_GT(bytes, 0u) << "key " << key;
        EXPECT_LE(bytes, limits[key]) << "key " << key;
    }
    // The screen at the wait after the last key, before the input ended.
    TermScreen* screen = NewScreen();
    FeedScreen(screen, ConsoleOutput().substr(0, waits[sizeof keys / sizeof keys[0]].Bytes));
    EXPECT_EQ(ScreenRow(screen, 0).substr(0, 40), "Callers: 65535 of 65535, by record numbe");
    // Down to line 23, back a page: record 3, on the top page again.
    EXPECT_EQ(ScreenRow(screen, 2).substr(0, 6), "    1 ");
    EXPECT_EQ(ScreenRow(screen, 4).substr(0, 6), "    3 ");
    EXPECT_TRUE(ScreenReverse(screen, 4, 0));
    EXPECT_FALSE(ScreenReverse(screen, 3, 0));
    FreeScreen(screen);
}

// Over every record of the demo board and back, a move sends only the
// cells that change: at most 200 bytes a key on average, each key one
// write, where a whole screen is several times that.
TEST_F(OutputBudget, MovesOverTheDemoBoardSendOnlyWhatChanged) {
    ASSERT_EQ(std::system((std::string(GENCALLERS_BINARY) + " demo '" + path + "'").c_str()), 0);
    size_t records = ReadCallerFile(path).size();
    ASSERT_GT(records, 10u);
    for (size_t i = 1; i < records; ++i) ScriptKeys("+");
    for (size_t i = 1; i < records; ++i) ScriptKeys("-");
    FormState form;
    RunEditor(path, "", &form);
    EXPECT_EQ(form.Number, 1);
    const std::vector<KeyWait>& waits = KeyWaits();
    size_t moves = 2 * (records - 1);
    ASSERT_GE(waits.size(), moves + 1);
    size_t whole = waits[0].Bytes;  // the first screen, sent whole
    size_t total = 0;
    for (size_t key = 0; key < moves; ++key) {
        size_t bytes = waits[key + 1].Bytes - waits[key].Bytes;
        EXPECT_EQ(waits[key + 1].Writes - waits[key].Writes, 1) << "key " << key;
        EXPECT_GT(bytes, 0u) << "key " << key;
        total += bytes;
    }
    double average = double(total) / double(moves);
    EXPECT_LE(average, 200.0);
    EXPECT_GT(double(whole), 5 * average);
    RecordProperty("BytesPerKey", std::to_string(average));
}

}  // namespace
