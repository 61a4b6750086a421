// The one write path: a save's merge over every byte of the record; the
// hooks of each kind of write, heard under its lock before any byte goes,
// with the bytes before and after, once per write; one record's mark put
// onto the slot's fresh bytes; and After told of a write that really
// failed (a read-only handle, a file-size limit).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "system/files.h"
#include "tests/support/board.h"
#include "tests/support/testfiles.h"
#include "tools/callerfile.h"
#include "userfile/markold.h"
#include "userfile/purge.h"
#include "userfile/stamp.h"
#include "userfile/write.h"

namespace {

unsigned char* BytesOf(UserRecord* r) { return (unsigned char*)r; }

// A caller whose every byte is set (none 0xFF, so adding one never wraps):
// a name of eight characters, its zero at byte 8, and a tail behind it.
UserRecord EveryByteSet(unsigned seed) {
    UserRecord r;
    for (unsigned i = 0; i < RecordSize; ++i) BytesOf(&r)[i] = (unsigned char)(1 + (i * 7 + seed) % 200);
    std::memcpy(r.Name, "Ann Able", 9);
    return r;
}

const size_t StampFrom = offsetof(UserRecord, FirstCalled);
const size_t StampTo = StampFrom + sizeof(UserRecord::FirstCalled);

class WritePath : public ::testing::Test {
protected:
    void SetUp() override {
        Records = {EveryByteSet(1), EveryByteSet(2), EveryByteSet(3)};
        ASSERT_TRUE(WriteBoard(&Disk, Records));
        File = FileOpen(Disk.Path.c_str(), OpenReadWrite);
        Board = FileOpen(Disk.Path.c_str(), OpenReadWrite);
        ASSERT_GE(File, 0);
        ASSERT_GE(Board, 0);
    }
    void TearDown() override {
        FileClose(File);
        FileClose(Board);
        RemoveBoard(&Disk);
    }
    // The board's own write of record n, through its own open file.
    void BoardPut(uint16_t n, const UserRecord& r) {
        ASSERT_EQ(FileWriteAt(Board, &r, RecordSize, int64_t(n - 1) * RecordSize), RecordSize);
    }
    std::string SlotBytes(uint16_t n) {
        UserRecord r;
        EXPECT_TRUE(ReadRecordFrom(File, n, &r));
        return Bytes(r);
    }

    BoardOnDisk Disk;
    std::vector<UserRecord> Records;
    int File = -1;   // the editor's open file
    int Board = -1;  // the board's
};

// Byte by byte: one side changes byte i, and the save must keep it. The
// save's own stamp always wins FirstCalled; a board's change of the name's
// characters means another caller, and nothing is written.
TEST_F(WritePath, EveryByteChangedByOneSideSurvivesTheSave) {
    const char stamp[] = "22 Dec 26  10:30:00";
    for (size_t i = 0; i < RecordSize; ++i) {
        for (bool bySysop : {true, false}) {
            SCOPED_TRACE("byte " + std::to_string(i) + (bySysop ? ", the sysop's" : ", the board's"));
            const UserRecord asRead = Records[1];
            UserRecord fresh = asRead, edited = asRead;
            std::memcpy(edited.FirstCalled, stamp, sizeof stamp);
            ++BytesOf(bySysop ? &edited : &fresh)[i];
            // The board changes another field too, so the save has to merge.
            if (bySysop) ++BytesOf(&fresh)[i == 128 || i == 129 ? 166 : 128];
            BoardPut(2, fresh);
            SaveResult result = SaveRecordTo(File, nullptr, 2, asRead, edited);
            EXPECT_EQ(Bytes(result.Before), Bytes(fresh));
            if (!bySysop && i <= 8) {  // the name's characters or its zero
                EXPECT_EQ(result.Outcome, SaveMoved);
                EXPECT_EQ(SlotBytes(2), Bytes(fresh));
                continue;
            }
            UserRecord expected;
            for (size_t j = 0; j < RecordSize; ++j) {
                bool fromSave = (j >= StampFrom && j < StampTo) || (bySysop && j == i);
                BytesOf(&expected)[j] = BytesOf(fromSave ? &edited : &fresh)[j];
            }
            EXPECT_EQ(result.Outcome, SaveMerged);
            EXPECT_EQ(Bytes(result.Record), Bytes(expected));
            EXPECT_EQ(SlotBytes(2), Bytes(expected));
        }
    }
}

// What a hook heard in one call.
struct Call {
    bool Before;     // Before, else After
    bool Written;    // After's verdict
    bool LockedOut;  // Before: another open file could not lock the first change's slot
    std::string FileThen;  // Before: the file's bytes at that moment
    std::vector<SlotChangeKind> Kinds;
    std::vector<uint32_t> Numbers;
    std::vector<std::string> Befores, Afters;  // "" for a null side
};

struct Listener {
    int Probe = -1;    // another open file of the file written, to try its locks
    std::string Path;  // the file written
    std::vector<Call> Calls;
};

Call Heard(const SlotChange* changes, unsigned count) {
    Call call = {};
    for (unsigned i = 0; i < count; ++i) {
        call.Kinds.push_back(changes[i].Kind);
        call.Numbers.push_back(changes[i].Number);
        call.Befores.push_back(changes[i].Before ? Bytes(*changes[i].Before) : "");
        call.Afters.push_back(changes[i].After ? Bytes(*changes[i].After) : "");
    }
    return call;
}

void HearBefore(void* context, const SlotChange* changes, unsigned count) {
    Listener* listener = (Listener*)context;
    Call call = Heard(changes, count);
    call.Before = true;
    int64_t slot = int64_t(changes[0].Number - 1) * RecordSize;
    int got = FileLockRange(listener->Probe, slot, RecordSize, 0);
    if (got == 0) FileUnlockRange(listener->Probe, slot, RecordSize);
    call.LockedOut = got == -1;
    call.FileThen = ReadFileBytes(listener->Path);
    listener->Calls.push_back(call);
}

void HearAfter(void* context, const SlotChange* changes, unsigned count, bool written) {
    Call call = Heard(changes, count);
    call.Written = written;
    ((Listener*)context)->Calls.push_back(call);
}

UserRecord Flagged(UserRecord r, unsigned flags) {
    SetWord(r.Flags, flags);
    return r;
}

TEST_F(WritePath, HooksHearEachWriteUnderItsLockBeforeAnyByteGoes) {
    const char* const old = "05 Mar 84  09:07:03";
    const char* const recent = "22 Dec 26  08:00:00";
    // Record 1 is the one on the form; 2, 3 and 5 are old callers, 4 is
    // not, so mark old writes two runs.
    const std::vector<UserRecord> callers = {MakeCaller("Cur Rent", "A", recent), MakeCaller("Old One", "A", old),
                                             MakeCaller("Old Two", "A", old), MakeCaller("New Four", "A", recent),
                                             MakeCaller("Old Five", "A", old)};
    UserRecord edited = callers[1];
    SET_TEXT(edited, City, "Dallas Tx");
    const UserRecord appended = MakeCaller("New Caller", "B", "");
    std::vector<UserRecord> marked = callers;
    for (int i : {1, 2, 4}) SetWord(marked[i].Flags, DeletedFlag);
    std::vector<UserRecord> purgeBoard = callers;
    SetWord(purgeBoard[1].Flags, DeletedFlag | 0x40);
    SetWord(purgeBoard[3].Flags, DeletedFlag);
    std::vector<UserRecord> purged = {Flagged(callers[0], 0), Flagged(callers[2], 0), Flagged(callers[4], 0)};

    struct Expected {
        std::vector<SlotChangeKind> Kinds;
        std::vector<uint32_t> Numbers;
        std::vector<std::string> Befores, Afters;
    };
    struct Case {
        const char* name;
        std::vector<UserRecord> board;                 // the file before
        std::function<void(const WriteHooks*)> write;
        std::vector<Expected> calls;                   // each write: Before, then After
        std::string after;                             // the file after
    };
    const std::string none;
    const Case cases[] = {
        {"a save into a slot", callers,
         [&](const WriteHooks* h) {
             EXPECT_EQ(SaveRecordTo(File, nullptr, 2, callers[1], edited, h).Outcome, SaveWritten);
         },
         {{{SlotRewritten}, {2}, {Bytes(callers[1])}, {Bytes(edited)}}},
         Join({callers[0], edited, callers[2], callers[3], callers[4]})},
        {"an append", callers,
         [&](const WriteHooks* h) {
             EXPECT_EQ(AppendRecordTo(File, nullptr, appended, h).Number, 6);
         },
         {{{SlotAppended}, {6}, {none}, {Bytes(appended)}}},
         Join(callers) + Bytes(appended)},
        {"mark old: one call for each run", callers,
         [&](const WriteHooks* h) {
             WriteDateStamp(TodayStamp);
             WalkHooks walk = {nullptr, nullptr, nullptr};
             EXPECT_EQ(MarkOldCallers(File, nullptr, 1, 30, walk, h).Marked, 3u);
         },
         {{{SlotRewritten, SlotRewritten}, {2, 3}, {Bytes(callers[1]), Bytes(callers[2])},
           {Bytes(marked[1]), Bytes(marked[2])}},
          {{SlotRewritten}, {5}, {Bytes(callers[4])}, {Bytes(marked[4])}}},
         Join(marked)},
         {"one record's mark, from the caller list", callers,
          [&](const WriteHooks* h) {
              EXPECT_EQ(SetDeleteMark(File, nullptr, 3, callers[2], true, h).Outcome, MarkWritten);
          },
          {{{SlotRewritten}, {3}, {Bytes(callers[2])}, {Bytes(marked[2])}}},
          Join({callers[0], callers[1], marked[2], callers[3], callers[4]})},
        {"the purge: the removed records before the swap", purgeBoard,
         [&](const WriteHooks* h) {
             PurgeResult result = PurgeUserFile(File, Disk.Path, h);
             File = result.File;
             EXPECT_EQ(result.Outcome, PurgeDone);
         },
         {{{SlotRemoved, SlotRemoved}, {2, 4}, {Bytes(purgeBoard[1]), Bytes(purgeBoard[3])}, {none, none}}},
         Join(purged)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBoard(&Disk, c.board));
        Listener listener;
        listener.Probe = Board;
        listener.Path = Disk.Path;
        WriteHooks hooks = {HearBefore, HearAfter, &listener};
        c.write(&hooks);
        ASSERT_EQ(listener.Calls.size(), 2 * c.calls.size());
        for (size_t i = 0; i < c.calls.size(); ++i) {
            SCOPED_TRACE("write " + std::to_string(i + 1));
            const Call& before = listener.Calls[2 * i];
            const Call& after = listener.Calls[2 * i + 1];
            const Expected& e = c.calls[i];
            EXPECT_TRUE(before.Before);
            EXPECT_TRUE(before.LockedOut);
            if (i == 0) {
                EXPECT_TRUE(before.FileThen == Join(c.board));
            }
            EXPECT_FALSE(after.Before);
            EXPECT_TRUE(after.Written);
            for (const Call* call : {&before, &after}) {
                EXPECT_EQ(call->Kinds, e.Kinds);
                EXPECT_EQ(call->Numbers, e.Numbers);
                EXPECT_TRUE(call->Befores == e.Befores);
                EXPECT_TRUE(call->Afters == e.Afters);
            }
        }
        EXPECT_TRUE(ReadFileBytes(Disk.Path) == c.after);
        // A purge gave the name to a new file: the board opens it again.
        FileClose(Board);
        Board = FileOpen(Disk.Path.c_str(), OpenReadWrite);
    }
}

TEST_F(WritePath, NewFilesRecordsAreToldAsAppended) {
    std::string path = Disk.Dir + "/new.bbs";
    int made = FileCreateExclusive(path.c_str());
    ASSERT_GE(made, 0);
    int probe = FileOpen(path.c_str(), OpenReadWrite);
    Listener listener;
    listener.Probe = probe;
    listener.Path = path;
    WriteHooks hooks = {HearBefore, HearAfter, &listener};
    EXPECT_TRUE(WriteNewRecords(made, 1, Records.data(), 2, &hooks));
    EXPECT_TRUE(WriteNewRecords(made, 3, &Records[2], 1, &hooks));
    EXPECT_TRUE(WriteTrailingBytes(made, 3, "half"));
    FileClose(made);
    FileClose(probe);
    EXPECT_TRUE(ReadFileBytes(path) == Join(Records) + "half");
    ASSERT_EQ(listener.Calls.size(), 4u);
    EXPECT_EQ(listener.Calls[0].Numbers, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(listener.Calls[0].Kinds, (std::vector<SlotChangeKind>{SlotAppended, SlotAppended}));
    EXPECT_TRUE(listener.Calls[0].LockedOut);
    EXPECT_EQ(listener.Calls[0].FileThen, "");
    EXPECT_TRUE(listener.Calls[1].Written);
    EXPECT_EQ(listener.Calls[2].Numbers, (std::vector<uint32_t>{3}));
    EXPECT_TRUE(listener.Calls[2].Afters == (std::vector<std::string>{Bytes(Records[2])}));
    EXPECT_TRUE(listener.Calls[2].FileThen == Bytes(Records[0]) + Bytes(Records[1]));
}

// Caps the size of files this process may write for as long as it lives,
// SIGXFSZ ignored, and puts both back. Nothing may print meanwhile: the
// test log is a file too.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit capped = saved_;
        capped.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    bool ok() const { return ok_; }

private:
    struct rlimit saved_;
    void (*savedSignal_)(int);
    bool ok_ = false;
};

TEST_F(WritePath, AfterHearsOfAWriteThatFailed) {
    int readOnly = FileOpen(Disk.Path.c_str(), OpenRead);
    ASSERT_GE(readOnly, 0);
    UserRecord edited = Records[0];
    SET_TEXT(edited, City, "Nowhere");
    struct Case {
        const char* name;
        std::function<void()> write;  // with the hooks below
        size_t told;                             // changes heard
    };
    Listener listener;
    listener.Probe = -1;
    listener.Path = Disk.Path;
    WriteHooks hooks = {HearBefore, HearAfter, &listener};
    const Case cases[] = {
        {"a save through a read-only handle",
         [&]() { EXPECT_EQ(SaveRecordTo(readOnly, nullptr, 1, Records[0], edited, &hooks).Outcome, SaveFailed); },
         1},
        {"a run through a read-only handle",
         [&]() {
             UserRecord before[2] = {Records[0], Records[1]}, after[2] = {edited, edited};
             RunResult result = RewriteRun(readOnly, nullptr, 1, 2, before, after, nullptr, nullptr, &hooks);
             EXPECT_EQ(result.Written, 0u);
             EXPECT_EQ(result.NotSaved, 2u);
         },
         2},
        {"an append past the file-size limit",
         [&]() {
             SaveOutcome outcome;
             {
                 FileSizeCap cap(3 * RecordSize + 60);
                 ASSERT_TRUE(cap.ok());
                 outcome = AppendRecordTo(File, nullptr, edited, &hooks).Outcome;
             }
             EXPECT_EQ(outcome, SaveFailed);
         },
         1},
        {"a save over the file-size limit",
         [&]() {
             SaveOutcome outcome;
             {
                 FileSizeCap cap(RecordSize);
                 ASSERT_TRUE(cap.ok());
                 outcome = SaveRecordTo(File, nullptr, 2, Records[1], edited, &hooks).Outcome;
             }
             EXPECT_EQ(outcome, SaveFailed);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.Calls.clear();
        c.write();
        ASSERT_EQ(listener.Calls.size(), 2u);
        EXPECT_TRUE(listener.Calls[0].Before);
        EXPECT_EQ(listener.Calls[0].Numbers.size(), c.told);
        EXPECT_FALSE(listener.Calls[1].Before);
        EXPECT_FALSE(listener.Calls[1].Written);
        EXPECT_EQ(listener.Calls[1].Numbers, listener.Calls[0].Numbers);
        // Nothing of it reached the file, not even part of a record.
        EXPECT_TRUE(ReadFileBytes(Disk.Path) == Join(Records));
    }
    FileClose(readOnly);
}

// A file given the user file's name after it was opened (another
// program's purge swapping its new file in): no write goes into the file
// still open, which is the backup by then, nor into the new one, and the
// hooks hear of none. Each is refused as replaced, so the caller follows
// the name.
// One record's mark (the caller list's D and U) goes onto the slot's bytes
// as they are under the lock: the other flag bits stay, and so does what
// the board wrote after the caller read the record.
TEST_F(WritePath, OneMarkGoesOntoTheSlotAsTheBoardLeftIt) {
    const UserRecord asRead = Flagged(Records[1], 0x40);
    UserRecord rewritten = asRead;  // the board's log-off, and a bit of its own
    SET_TEXT(rewritten, City, "Board Town");
    SetWord(rewritten.TimesCalled, Word(asRead.TimesCalled) + 1);
    SetWord(rewritten.Flags, 0x50);
    UserRecord moved = EveryByteSet(9);
    std::memcpy(moved.Name, "Bob Baker", 10);
    struct Case {
        const char* name;
        UserRecord slot;  // what the slot holds when the mark is written
        uint16_t number;
        bool marked;
        MarkOutcome outcome;
        UserRecord after;  // what the slot holds afterwards
    };
    const Case cases[] = {
        {"set, the slot as read", asRead, 2, true, MarkWritten, Flagged(asRead, 0x41)},
        {"taken off, the other bits kept", Flagged(asRead, 0x41), 2, false, MarkWritten, asRead},
        {"set on what the board wrote meanwhile", rewritten, 2, true, MarkWritten, Flagged(rewritten, 0x51)},
        {"another caller in the slot", moved, 2, true, MarkMoved, moved},
        {"past the end of the file", asRead, 4, true, MarkGone, asRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardPut(2, c.slot);
        MarkResult result = SetDeleteMark(File, nullptr, c.number, asRead, c.marked);
        EXPECT_EQ(result.Outcome, c.outcome);
        EXPECT_EQ(SlotBytes(2), Bytes(c.after));
        if (c.outcome == MarkWritten) {
            EXPECT_EQ(Bytes(result.Record), Bytes(c.after));
        }
        EXPECT_EQ(SlotBytes(1), Bytes(Records[0]));
        EXPECT_EQ(SlotBytes(3), Bytes(Records[2]));
        EXPECT_EQ(FileLength(File), int64_t(3 * RecordSize));
    }
    // Held by the board all the wait: nothing is written.
    BoardPut(2, asRead);
    ASSERT_EQ(FileLockRange(Board, RecordSize, RecordSize, 0), 0);
    EXPECT_EQ(SetDeleteMark(File, nullptr, 2, asRead, true).Outcome, MarkLocked);
    FileUnlockRange(Board, RecordSize, RecordSize);
    EXPECT_EQ(SlotBytes(2), Bytes(asRead));
}

TEST_F(WritePath, NoWriteGoesIntoAFileThatLostTheName) {
    const std::vector<UserRecord> replacement = {EveryByteSet(7), EveryByteSet(8)};
    const std::string swapped = Disk.Dir + "/new.bbs";
    ASSERT_TRUE(WriteBytes(swapped, Join(replacement)));
    ASSERT_EQ(FileReplace(swapped.c_str(), Disk.Path.c_str()), 0);
    const char* name = Disk.Path.c_str();
    UserRecord edited = Records[1];
    SET_TEXT(edited, City, "Nowhere");
    Listener listener;
    listener.Probe = -1;
    listener.Path = Disk.Path;
    WriteHooks hooks = {HearBefore, HearAfter, &listener};
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"a save", [&]() { EXPECT_EQ(SaveRecordTo(File, name, 2, Records[1], edited, &hooks).Outcome, SaveReplaced); }},
        {"an append", [&]() { EXPECT_EQ(AppendRecordTo(File, name, edited, &hooks).Outcome, SaveReplaced); }},
        {"a run",
         [&]() {
             UserRecord before[2] = {Records[0], Records[1]}, after[2] = {edited, edited};
             RunResult result = RewriteRun(File, name, 1, 2, before, after, nullptr, nullptr, &hooks);
             EXPECT_TRUE(result.Replaced);
             EXPECT_EQ(result.Written, 0u);
             EXPECT_EQ(result.NotSaved, 2u);
         }},
        {"mark old",
         [&]() {
             WalkHooks walk = {nullptr, nullptr, nullptr};
             EXPECT_EQ(MarkOldCallers(File, name, 0, 2, walk, &hooks).Outcome, WalkReplaced);
         }},
        {"one record's mark",
         [&]() { EXPECT_EQ(SetDeleteMark(File, name, 2, Records[1], true, &hooks).Outcome, MarkReplaced); }},
    };
    // Every record of the file still open is old, so mark old would write.
    for (UserRecord& r : Records) SET_TEXT(r, LastCalled, "05 Mar 84  09:07:03");
    for (uint16_t n = 1; n <= 3; ++n) BoardPut(n, Records[n - 1]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.Calls.clear();
        c.write();
        EXPECT_TRUE(listener.Calls.empty());
        std::string old((size_t)FileLength(File), '\0');
        ASSERT_EQ(FileReadAt(File, &old[0], unsigned(old.size()), 0), int(old.size()));
        EXPECT_TRUE(old == Join(Records));
        EXPECT_TRUE(ReadFileBytes(Disk.Path) == Join(replacement));
    }
}

}  // namespace

// A span of three slots of which the caller changes the first and the
// last: the middle one, which the board rewrote after the caller read it,
// keeps the board's bytes, and each changed slot is its own write, heard
// on its own, the whole span locked while either is written.
TEST_F(WritePath, ChangedSlotsOfASpanAreWrittenAndNoOther) {
    UserRecord boards = Records[1];
    SET_TEXT(boards, City, "Board Town");
    BoardPut(2, boards);
    UserRecord before[3] = {Records[0], Records[1], Records[2]};
    UserRecord after[3] = {Flagged(Records[0], DeletedFlag), Records[1], Flagged(Records[2], DeletedFlag)};
    Listener listener;
    listener.Probe = Board;
    listener.Path = Disk.Path;
    WriteHooks hooks = {HearBefore, HearAfter, &listener};
    RunResult result = RewriteChangedSlots(File, Disk.Path.c_str(), 1, 3, before, after, nullptr, nullptr, &hooks);
    EXPECT_EQ(result.Written, 2u);
    EXPECT_EQ(result.NotSaved, 0u);
    EXPECT_EQ(SlotBytes(1), Bytes(Flagged(Records[0], DeletedFlag)));
    EXPECT_EQ(SlotBytes(2), Bytes(boards));
    EXPECT_EQ(SlotBytes(3), Bytes(Flagged(Records[2], DeletedFlag)));
    // What the caller holds afterwards: the middle slot as the board left it.
    EXPECT_EQ(Bytes(before[1]), Bytes(boards));
    EXPECT_EQ(Bytes(after[1]), Bytes(boards));
    ASSERT_EQ(listener.Calls.size(), 4u);
    const uint32_t numbers[] = {1, 1, 3, 3};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(listener.Calls[i].Numbers.size(), 1u);
        EXPECT_EQ(listener.Calls[i].Numbers[0], numbers[i]);
        EXPECT_EQ(listener.Calls[i].Before, i % 2 == 0);
    }
    // The first Before comes with the file as it was, the span locked.
    EXPECT_TRUE(listener.Calls[0].LockedOut);
    EXPECT_EQ(listener.Calls[0].FileThen, Join({Records[0], boards, Records[2]}));
    EXPECT_TRUE(listener.Calls[1].Written);
    // The second group's Before: the first group's write is in, its own not yet.
    EXPECT_TRUE(listener.Calls[2].LockedOut);
    EXPECT_EQ(listener.Calls[2].FileThen, Join({Flagged(Records[0], DeletedFlag), boards, Records[2]}));
    EXPECT_TRUE(listener.Calls[3].Written);
}
