// The journal's write hooks at the record layer's writes: entries staged
// ahead of a run stand for the writes that match them, a write the board
// changed meanwhile gets an entry of its own, and an entry whose write
// failed is marked so and left out of the history.
#include <gtest/gtest.h>

#include <cstring>

#include "journal/history.h"
#include "journal/journal.h"
#include "system/files.h"
#include "tests/support/testfiles.h"
#include "tools/callerfile.h"
#include "userfile/write.h"

namespace {

const char* const Old = "01 Jan 20  10:00:00";

struct JournalTest : ::testing::Test {
    Scratch scratch;
    std::string path = scratch.Path("user.bbs");
    std::vector<UserRecord> board = {MakeCaller("Ann Able", "Waco Tx", Old), MakeCaller("Bob Brown", "Waco Tx", Old)};
    Journal journal;

    void TearDown() override { JournalDetach(&journal); }

    std::vector<JournalEntry> History() {
        std::vector<JournalEntry> entries;
        EXPECT_TRUE(ReadHistory(&journal, HistoryFilter(), &entries)) << journal.Problem;
        return entries;
    }
};

UserRecord Marked(UserRecord r) {
    SetWord(r.Flags, DeletedFlag);
    return r;
}

TEST_F(JournalTest, AWriteTheBoardChangedSinceItWasStagedGetsItsOwnEntry) {
    ASSERT_TRUE(WriteBytes(path, Join(board)));
    int file = FileOpen(path.c_str(), OpenReadWrite);
    ASSERT_GE(file, 0);
    JournalAttach(&journal, path, file, "test");
    JournalBeginRun(&journal, "mark old");
    UserRecord after[2] = {Marked(board[0]), Marked(board[1])};
    SlotChange staged[2] = {{SlotRewritten, 1, &board[0], &after[0]}, {SlotRewritten, 2, &board[1], &after[1]}};
    JournalExpect(&journal, staged, 2);
    JournalCommitExpected(&journal);
    ASSERT_EQ(journal.Expected.size(), 2u);

    // The board moves Bob to Austin between the look ahead and the write.
    UserRecord moved = board[1];
    std::strcpy(moved.City, "Austin Tx");
    ASSERT_TRUE(WriteBytes(path, Join({board[0], moved})));
    WriteHooks hooks = JournalHooks(&journal);
    UserRecord before[2] = {board[0], board[1]}, written[2] = {after[0], after[1]};
    RunResult run = RewriteRun(file, path.c_str(), 1, 2, before, written, nullptr, nullptr, &hooks);
    ASSERT_EQ(run.Written, 2u);
    EXPECT_TRUE(JournalEndRun(&journal));
    FileClose(file);

    std::vector<JournalEntry> entries = History();
    ASSERT_EQ(entries.size(), 2u);
    for (const JournalEntry& e : entries) {
        EXPECT_EQ(RecordFields[e.Field].Name, std::string("Flags"));
        EXPECT_EQ(e.Old.Number, 0);
        EXPECT_EQ(e.New.Number, 1);
    }
    // Bob's own entry came after the staged ones; his staged one never
    // happened and is marked so.
    EXPECT_EQ(entries[0].Record, 2u);
    EXPECT_EQ(entries[0].Id, 3);
    EXPECT_EQ(entries[1].Record, 1u);
    EXPECT_EQ(entries[1].Id, 1);
    JournalEntry stale;
    bool found;
    ASSERT_TRUE(ReadEntry(&journal, 2, &stale, &found));
    ASSERT_TRUE(found);
    EXPECT_EQ(stale.Record, 2u);
    EXPECT_TRUE(stale.Failed);
}

TEST_F(JournalTest, AnEntryWhoseWriteFailedIsMarkedAndLeftOut) {
    ASSERT_TRUE(WriteBytes(path, Join(board)));
    // Opened for reading: the save goes on without a lock and its write fails.
    int file = FileOpen(path.c_str(), OpenRead);
    ASSERT_GE(file, 0);
    JournalAttach(&journal, path, file, "test");
    JournalBeginRun(&journal, "edit");
    WriteHooks hooks = JournalHooks(&journal);
    UserRecord edited = board[0];
    std::strcpy(edited.City, "Austin Tx");
    SaveResult result = SaveRecordTo(file, path.c_str(), 1, board[0], edited, &hooks);
    EXPECT_EQ(result.Outcome, SaveFailed);
    EXPECT_TRUE(JournalEndRun(&journal));
    FileClose(file);

    EXPECT_TRUE(History().empty());
    JournalEntry entry;
    bool found;
    ASSERT_TRUE(ReadEntry(&journal, 1, &entry, &found));
    ASSERT_TRUE(found) << "the entry was not committed before the write";
    EXPECT_EQ(RecordFields[entry.Field].Name, std::string("City"));
    EXPECT_TRUE(entry.Failed);
}

}  // namespace
