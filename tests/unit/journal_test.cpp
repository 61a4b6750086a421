// The journal's write hooks at the record layer's writes: entries staged
// ahead of a run stand for the writes that match them, a write the board
// changed meanwhile gets an entry of its own, and an entry whose write
// failed is marked so and left out of the history. Runs of many entries,
// which go in by the batch, keep every entry whole and in order, and the
// log they fill is folded back only when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "journal/history.h"
#include "journal/journal.h"
#include "journal/undo.h"
#include "system/files.h"
#include "tests/support/scripted_console.h"
#include "tests/support/testfiles.h"
#include "tools/callerfile.h"
#include "userfile/purge.h"
#include "userfile/stamp.h"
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
    JournalAttach(&journal, path, "test");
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
    JournalAttach(&journal, path, "test");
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

// Callers named by number, all older than a month, every third one marked
// already: mark old changes all the others.
std::vector<UserRecord> ManyCallers(int count) {
    std::vector<UserRecord> callers;
    for (int i = 1; i <= count; ++i) {
        std::string name = "Caller " + std::to_string(i);
        callers.push_back(MakeCaller(name.c_str(), "Waco Tx", Old, Normal, 0, i % 3 == 0 ? DeletedFlag : 0));
    }
    return callers;
}

long FileSize(const std::string& path) {
    int handle = FileOpen(path.c_str(), OpenRead);
    long size = handle < 0 ? -1 : long(FileLength(handle));
    if (handle >= 0) FileClose(handle);
    return size;
}

TEST_F(JournalTest, RunsOfManyEntriesKeepEachWholeAndInOrder) {
    SetFixedClock({2026, 12, 22, 10, 30, 0});
    WriteDateStamp(TodayStamp);
    // Enough for whole batches and a rest one by one, of each shape: mark
    // old's plain fields, an undo's tagged ones, a purge's whole records.
    const int count = 300;
    std::vector<UserRecord> callers = ManyCallers(count);
    ASSERT_TRUE(WriteBytes(path, Join(callers)));
    int file = FileOpen(path.c_str(), OpenReadWrite);
    ASSERT_GE(file, 0);
    JournalAttach(&journal, path, "test");

    JournalBeginRun(&journal, "mark old");
    WalkResult marked = JournalMarkOldCallers(&journal, file, path.c_str(), 1, 30, WalkHooks{nullptr, nullptr, nullptr});
    ASSERT_TRUE(JournalEndRun(&journal)) << journal.Problem;
    ASSERT_EQ(marked.Outcome, WalkEnded);
    // Record 1 is where the walk starts and is left alone; every third was
    // marked already.
    std::vector<uint32_t> changed;
    for (int n = 2; n <= count; ++n)
        if (n % 3 != 0) changed.push_back(uint32_t(n));
    std::vector<JournalEntry> entries = History();
    ASSERT_EQ(entries.size(), changed.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& e = entries[entries.size() - 1 - i];  // oldest first
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(e.Id, int64_t(i + 1));
        EXPECT_EQ(e.Record, changed[i]);
        EXPECT_EQ(e.Name, "Caller " + std::to_string(changed[i]));
        EXPECT_EQ(RecordFields[e.Field].Name, std::string("Flags"));
        EXPECT_EQ(e.Old.Number, 0);
        EXPECT_EQ(e.New.Number, int64_t(DeletedFlag));
    }

    // Undone as a whole: each undo entry says which one it undid.
    std::vector<int64_t> ids;
    for (const JournalEntry& e : entries) ids.push_back(e.Id);
    std::vector<UndoResult> results;
    bool journaled = false;
    ASSERT_TRUE(UndoEntries(&journal, file, ids, &results, &journaled)) << journal.Problem;
    EXPECT_TRUE(journaled);
    for (const UndoResult& r : results) EXPECT_EQ(r.Outcome, UndoDone) << "entry " << r.Id;
    std::vector<JournalEntry> undone = History();
    ASSERT_EQ(undone.size(), 2 * changed.size());
    std::vector<int64_t> undoes;
    for (size_t i = 0; i < changed.size(); ++i) {
        const JournalEntry& e = undone[i];
        EXPECT_EQ(e.Action, "undo");
        EXPECT_EQ(e.Old.Number, int64_t(DeletedFlag));
        EXPECT_EQ(e.New.Number, 0);
        // The entry undone is the mark of the same record.
        ASSERT_GT(e.Undoes, 0);
        EXPECT_EQ(changed[size_t(e.Undoes - 1)], e.Record) << "entry " << e.Id;
        undoes.push_back(e.Undoes);
    }
    std::sort(undoes.begin(), undoes.end());
    EXPECT_TRUE(std::adjacent_find(undoes.begin(), undoes.end()) == undoes.end()) << "an entry undone twice";

    // The purge of the callers marked before the run keeps their bytes.
    WriteHooks hooks = JournalHooks(&journal);
    JournalBeginRun(&journal, "purge");
    PurgeResult purged = PurgeUserFile(file, path, &hooks);
    ASSERT_TRUE(JournalEndRun(&journal)) << journal.Problem;
    ASSERT_EQ(purged.Outcome, PurgeDone);
    FileClose(purged.File);
    std::vector<JournalEntry> removed;
    ASSERT_TRUE(ReadRemovedRecords(&journal, &removed)) << journal.Problem;
    ASSERT_EQ(removed.size(), size_t(count / 3));
    for (size_t i = 0; i < removed.size(); ++i) {
        const JournalEntry& e = removed[removed.size() - 1 - i];
        uint32_t number = uint32_t(3 * (i + 1));
        SCOPED_TRACE("record " + std::to_string(number));
        EXPECT_EQ(e.Record, number);
        EXPECT_EQ(std::memcmp(&e.Bytes, &callers[number - 1], RecordSize), 0) << "its bytes are not kept whole";
    }
}

TEST_F(JournalTest, TheLogIsFoldedBackOnlyWhenAskedAndLarge) {
    // A purge whose entries pass the few megabytes the log may hold.
    const int count = 30000;
    std::vector<UserRecord> callers = ManyCallers(count);
    for (UserRecord& r : callers) SetWord(r.Flags, DeletedFlag);
    ASSERT_TRUE(WriteBytes(path, Join(callers)));
    int file = FileOpen(path.c_str(), OpenReadWrite);
    ASSERT_GE(file, 0);
    JournalAttach(&journal, path, "test");
    std::string database = scratch.Path("user.jnl");

    // A small run first: its log is left alone.
    UserRecord edited = callers[0];
    std::strcpy(edited.City, "Austin Tx");
    WriteHooks hooks = JournalHooks(&journal);
    JournalBeginRun(&journal, "edit");
    ASSERT_EQ(SaveRecordTo(file, path.c_str(), 1, callers[0], edited, &hooks).Outcome, SaveWritten);
    ASSERT_TRUE(JournalEndRun(&journal)) << journal.Problem;
    long made = FileSize(database);
    JournalTidy(&journal);
    EXPECT_EQ(FileSize(database), made) << "a small log was folded back";

    JournalBeginRun(&journal, "purge");
    PurgeResult purged = PurgeUserFile(file, path, &hooks);
    ASSERT_TRUE(JournalEndRun(&journal)) << journal.Problem;
    ASSERT_EQ(purged.Outcome, PurgeDone);
    FileClose(purged.File);
    EXPECT_EQ(FileSize(database), made) << "the purge's commit folded its log back itself";
    JournalTidy(&journal);
    EXPECT_GE(FileSize(database), long(count) * long(RecordSize)) << "the log was not folded back";
    std::vector<JournalEntry> removed;
    ASSERT_TRUE(ReadRemovedRecords(&journal, &removed)) << journal.Problem;
    EXPECT_EQ(removed.size(), size_t(count));
}

}  // namespace
