// Saving into a file the board writes too: the merge, each outcome of a
// save and an append against a second open file that rewrites, cuts,
// appends and holds locks the way a board does, the name check, and the
// editor's message for each outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/editor.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/support/board.h"
#include "tests/support/scripted_console.h"
#include "tests/support/status.h"
#include "tools/callerfile.h"
#include "userfile/boardsafe.h"
#include "userfile/markold.h"
#include "userfile/record.h"
#include "userfile/stamp.h"
#include "userfile/write.h"

namespace {

std::string Bytes(const UserRecord& r) { return std::string((const char*)&r, RecordSize); }

// The board's own write of record n: a plain positioned write through its
// own open file, as another program makes it.
bool BoardPut(int board, uint16_t n, const UserRecord& r) {
    return FileWriteAt(board, &r, RecordSize, int64_t(n - 1) * RecordSize) == RecordSize;
}

std::string Image(const std::vector<UserRecord>& records) {
    std::string bytes;
    for (const UserRecord& r : records) bytes += Bytes(r);
    return bytes;
}

std::vector<UserRecord> ThreeCallers() {
    std::vector<UserRecord> records = {MakeCaller("Ann Able", "Ames Ia", "01 Jan 25  10:00:00"),
                                       MakeCaller("Bob Baker", "Boise Id", "02 Feb 25  11:00:00"),
                                       MakeCaller("Cy Cole", "Cody Wy", "03 Mar 25  12:00:00")};
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t b = 0; b < sizeof records[i].OpaqueText; ++b)
            records[i].OpaqueText[b] = (unsigned char)(0x80 + 16 * i + b);
    return records;
}

// What a board does to a caller who logs off.
void BoardLogsOff(UserRecord* r) {
    SET_TEXT(*r, LastCalled, "22 Dec 26  10:29:00");
    SetWord(r->TimesCalled, 9999);
    SetWord(r->UploadedK, 512);
}

// What the sysop does on the form: a new city, and the save's stamp.
void SysopEdits(UserRecord* r) {
    SET_TEXT(*r, City, "Dallas Tx");
    SET_TEXT(*r, FirstCalled, "22 Dec 26  10:30:00");
}

class BoardSafe : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        InitTerminalGeometry();
        Records = ThreeCallers();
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
    void BoardWrites(uint16_t n, const UserRecord& r) {
        ASSERT_TRUE(BoardPut(Board, n, r));
        if (n > Records.size()) Records.resize(n);
        Records[n - 1] = r;
    }
    std::string FileBytes() const { return ReadFileBytes(Disk.Path); }

    BoardOnDisk Disk;
    std::vector<UserRecord> Records;  // what the file must hold
    int File = -1;                    // the editor's open file
    int Board = -1;                   // the board's own open file
};

TEST_F(BoardSafe, MergeTakesTheFieldsEachSideChanged) {
    struct Case {
        const char* name;
        void (*board)(UserRecord*);
        void (*sysop)(UserRecord*);
        void (*expected)(UserRecord*);  // applied to the record as read
    };
    const Case cases[] = {
        {"different fields: both kept", BoardLogsOff, SysopEdits,
         [](UserRecord* r) { BoardLogsOff(r); SysopEdits(r); }},
        {"the same field: the sysop's value, the board's others",
         [](UserRecord* r) { BoardLogsOff(r); SET_TEXT(*r, City, "Board Town"); },
         SysopEdits, [](UserRecord* r) { BoardLogsOff(r); SysopEdits(r); }},
        {"a stamp older than the board's FirstCalled still wins",
         [](UserRecord* r) { SET_TEXT(*r, FirstCalled, "31 Dec 26  23:59:59"); },
         [](UserRecord* r) { SET_TEXT(*r, FirstCalled, "22 Dec 26  10:30:00"); },
         [](UserRecord* r) { SET_TEXT(*r, FirstCalled, "22 Dec 26  10:30:00"); }},
        {"the board's opaque bytes and flags survive",
         [](UserRecord* r) { r->OpaqueText[3] = 0x11; SetWord(r->Flags, 6); SetWord(r->OpaqueWordG, 7); },
         SysopEdits,
         [](UserRecord* r) { r->OpaqueText[3] = 0x11; SetWord(r->Flags, 6); SetWord(r->OpaqueWordG, 7); SysopEdits(r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserRecord asRead = Records[1], fresh = asRead, edited = asRead, expected = asRead;
        c.board(&fresh);
        c.sysop(&edited);
        c.expected(&expected);
        EXPECT_EQ(Bytes(MergeRecord(fresh, asRead, edited)), Bytes(expected));
    }
}

TEST_F(BoardSafe, SaveWritesMergesOrRefuses) {
    UserRecord asRead = Records[1], edited = asRead;
    SysopEdits(&edited);

    // The slot as read: the edited record goes in as it is.
    SaveResult written = SaveRecordTo(File, nullptr, 2, asRead, edited);
    EXPECT_EQ(written.Outcome, SaveWritten);
    EXPECT_EQ(written.Number, 2);
    EXPECT_EQ(Bytes(written.Record), Bytes(edited));
    Records[1] = edited;
    EXPECT_EQ(FileBytes(), Image(Records));

    // The board logged the caller off since: its fields stay, the city goes in.
    UserRecord board = Records[1];
    BoardLogsOff(&board);
    BoardWrites(2, board);
    UserRecord again = edited;
    SET_TEXT(again, City, "Waco Tx");
    SaveResult merged = SaveRecordTo(File, nullptr, 2, edited, again);
    EXPECT_EQ(merged.Outcome, SaveMerged);
    UserRecord expected = board;
    SET_TEXT(expected, City, "Waco Tx");
    EXPECT_EQ(Bytes(merged.Record), Bytes(expected));
    Records[1] = expected;
    EXPECT_EQ(FileBytes(), Image(Records));

    // No record 0, ever; nothing written.
    EXPECT_EQ(SaveRecordTo(File, nullptr, 0, asRead, edited).Outcome, SaveFailed);
    EXPECT_EQ(FileBytes(), Image(Records));
}

TEST_F(BoardSafe, SaveIntoALockedSlotWaitsThenRefuses) {
    UserRecord edited = Records[1];
    SysopEdits(&edited);
    ASSERT_EQ(FileLockRange(Board, RecordSize, RecordSize, 0), 0);
    auto from = std::chrono::steady_clock::now();
    SaveResult result = SaveRecordTo(File, nullptr, 2, Records[1], edited);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
    EXPECT_EQ(result.Outcome, SaveLocked);
    EXPECT_GE(waited.count(), RecordLockMillis - 50);
    EXPECT_EQ(FileBytes(), Image(Records));
    // A lock on the neighbouring records does not stand in the way.
    EXPECT_EQ(SaveRecordTo(File, nullptr, 1, Records[0], Records[0]).Outcome, SaveWritten);
    EXPECT_EQ(SaveRecordTo(File, nullptr, 3, Records[2], Records[2]).Outcome, SaveWritten);
    // Released, the same save goes in.
    FileUnlockRange(Board, RecordSize, RecordSize);
    EXPECT_EQ(SaveRecordTo(File, nullptr, 2, Records[1], edited).Outcome, SaveWritten);
    Records[1] = edited;
    EXPECT_EQ(FileBytes(), Image(Records));
    // The save let go of its lock: the board can take it at once.
    EXPECT_EQ(FileLockRange(Board, RecordSize, RecordSize, 0), 0);
}

TEST_F(BoardSafe, SaveOfARecordCutOffIsGone) {
    UserRecord edited = Records[2];
    SysopEdits(&edited);
    ASSERT_EQ(FileTruncate(Board, 2 * RecordSize + 100), 0);  // record 3 cut short
    const std::string cut = FileBytes();
    EXPECT_EQ(SaveRecordTo(File, nullptr, 3, Records[2], edited).Outcome, SaveGone);
    EXPECT_EQ(FileBytes(), cut);
    // Gone even while the board holds the slot locked, and said at once.
    ASSERT_EQ(FileLockRange(Board, 2 * RecordSize, RecordSize, 0), 0);
    auto from = std::chrono::steady_clock::now();
    EXPECT_EQ(SaveRecordTo(File, nullptr, 3, Records[2], edited).Outcome, SaveGone);
    EXPECT_LT(std::chrono::steady_clock::now() - from, std::chrono::milliseconds(RecordLockMillis / 2));
    EXPECT_EQ(FileBytes(), cut);
}

TEST_F(BoardSafe, SaveThroughAReadOnlyHandleFailsWithoutWaiting) {
    int readOnly = FileOpen(Disk.Path.c_str(), OpenRead);
    ASSERT_GE(readOnly, 0);
    UserRecord edited = Records[0];
    SysopEdits(&edited);
    EXPECT_EQ(SaveRecordTo(readOnly, nullptr, 1, Records[0], edited).Outcome, SaveFailed);
    FileClose(readOnly);
    EXPECT_EQ(FileBytes(), Image(Records));
}

TEST_F(BoardSafe, AppendGoesInAtTheTrueEnd) {
    UserRecord fresh = MakeCaller("New Caller", "", "");
    // The editor numbered its new caller 4; the board took 4 and 5 meanwhile.
    BoardWrites(4, MakeCaller("Board One", "Here", "22 Dec 26  10:00:00"));
    BoardWrites(5, MakeCaller("Board Two", "There", "22 Dec 26  10:01:00"));
    SaveResult result = AppendRecordTo(File, nullptr, fresh);
    EXPECT_EQ(result.Outcome, SaveAppended);
    EXPECT_EQ(result.Number, 6);
    EXPECT_EQ(Bytes(result.Record), Bytes(fresh));
    Records.push_back(fresh);
    EXPECT_EQ(FileBytes(), Image(Records));

    // Bytes of a record the board never finished are written over.
    FILE* f = std::fopen(Disk.Path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("half a record", f);
    std::fclose(f);
    EXPECT_EQ(AppendRecordTo(File, nullptr, fresh).Number, 7);
    Records.push_back(fresh);
    EXPECT_EQ(FileBytes(), Image(Records));
}

TEST_F(BoardSafe, AppendWaitsForTheEndAndJudgesAFullFile) {
    UserRecord fresh = MakeCaller("New Caller", "", "");
    // The board appending holds the range past the end.
    ASSERT_EQ(FileLockRange(Board, 3 * RecordSize, 0, 0), 0);
    EXPECT_EQ(AppendRecordTo(File, nullptr, fresh).Outcome, SaveLocked);
    EXPECT_EQ(FileBytes(), Image(Records));
    FileUnlockRange(Board, 3 * RecordSize, 0);
    // A lock on a record inside the file is no reason to wait.
    ASSERT_EQ(FileLockRange(Board, 0, RecordSize, 0), 0);
    EXPECT_EQ(AppendRecordTo(File, nullptr, fresh).Outcome, SaveAppended);
    FileUnlockRange(Board, 0, RecordSize);

    // Filled to 65535 records meanwhile (a sparse file): nothing goes in.
    ASSERT_EQ(FileTruncate(Board, int64_t(MaxRecordNumber) * RecordSize), 0);
    EXPECT_EQ(AppendRecordTo(File, nullptr, fresh).Outcome, SaveFileFull);
    EXPECT_EQ(FileLength(File), int64_t(MaxRecordNumber) * RecordSize);
}

TEST_F(BoardSafe, FollowFileNameReopensAReplacement) {
    int file = File;
    EXPECT_EQ(FollowFileName(&file, Disk.Path.c_str()), FileStillNamed);
    EXPECT_EQ(file, File);

    // The board writes a new file and renames it over the old.
    std::vector<UserRecord> replacement = {MakeCaller("Zed Zulu", "Zap Nd", "22 Dec 26  09:00:00")};
    std::string temp = Disk.Dir + "/new.bbs";
    ASSERT_TRUE(WriteCallerFile(temp, replacement));
    ASSERT_EQ(FileReplace(temp.c_str(), Disk.Path.c_str()), 0);
    EXPECT_EQ(FollowFileName(&file, Disk.Path.c_str()), FileReopened);
    File = file;  // the old handle was closed, the teardown closes the new
    UserRecord r;
    ASSERT_TRUE(ReadRecordFrom(File, 1, &r));
    EXPECT_EQ(Bytes(r), Bytes(replacement[0]));
    EXPECT_EQ(FollowFileName(&file, Disk.Path.c_str()), FileStillNamed);

    // Removed altogether: the open file stays.
    ASSERT_EQ(FileDelete(Disk.Path.c_str()), 0);
    EXPECT_EQ(FollowFileName(&file, Disk.Path.c_str()), FileNameLost);
    EXPECT_EQ(file, File);
    EXPECT_TRUE(ReadRecordFrom(File, 1, &r));
}

TEST_F(BoardSafe, MarkOldLeavesARunTheBoardHoldsLocked) {
    // Records 2 to 4 are old and form one run; the board holds record 3.
    std::vector<UserRecord> callers = {MakeCaller("Cur Rent", "A, B", "22 Dec 26  08:00:00"),
                                       MakeCaller("Old One", "A, B", "05 Mar 84  09:07:03"),
                                       MakeCaller("Old Two", "A, B", "05 Mar 84  09:07:03"),
                                       MakeCaller("Old Three", "A, B", "05 Mar 84  09:07:03")};
    ASSERT_TRUE(WriteBoard(&Disk, callers));
    WriteDateStamp(TodayStamp);
    ASSERT_EQ(FileLockRange(Board, 2 * RecordSize, RecordSize, 0), 0);
    WalkHooks hooks = {nullptr, nullptr, nullptr};
    WalkResult result = MarkOldCallers(File, nullptr, 1, 30, hooks);
    EXPECT_EQ(result.Marked, 3u);
    EXPECT_EQ(result.Unmarked, 0u);
    EXPECT_EQ(result.NotSaved, 3u);
    EXPECT_EQ(FileBytes(), Image(callers));
    FileUnlockRange(Board, 2 * RecordSize, RecordSize);
    result = MarkOldCallers(File, nullptr, 1, 30, hooks);
    EXPECT_EQ(result.NotSaved, 0u);
    for (int i : {1, 2, 3}) SetWord(callers[i].Flags, DeletedFlag);
    EXPECT_EQ(FileBytes(), Image(callers));
}

// The board rewrites a record after the walk read it and before its run is
// written: the board's bytes stay, judged afresh, and only Flags changes.
TEST_F(BoardSafe, MarkOldKeepsWhatTheBoardWroteMeanwhile) {
    struct Case {
        const char* name;
        void (*board)(UserRecord*);
        unsigned marked;    // of records 2 and 3
        unsigned unmarked;  // records whose flags were cleared
        unsigned flags;     // record 2's afterwards
    };
    const Case cases[] = {
        {"still old: its new bytes marked", [](UserRecord* r) { SetWord(r->UploadedK, 777); }, 2, 0, DeletedFlag},
        {"called today: no longer old", BoardLogsOff, 1, 0, 0},
        {"called today, a flag of the board's set: cleared",
         [](UserRecord* r) {
             BoardLogsOff(r);
             SetWord(r->Flags, 0x0400);
         },
         1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UserRecord> callers = {MakeCaller("Cur Rent", "A, B", "22 Dec 26  08:00:00"),
                                           MakeCaller("Old One", "A, B", "05 Mar 84  09:07:03"),
                                           MakeCaller("Old Two", "A, B", "05 Mar 84  09:07:03")};
        ASSERT_TRUE(WriteBoard(&Disk, callers));
        WriteDateStamp(TodayStamp);
        struct Context {
            int Board;
            UserRecord Written;
        } context = {Board, callers[1]};
        c.board(&context.Written);
        // Told of record 2 as the walk read it, the board writes it anew.
        auto marking = [](void* p, uint16_t number, const UserRecord&) {
            Context* context = static_cast<Context*>(p);
            if (number == 2) BoardPut(context->Board, 2, context->Written);
        };
        WalkHooks hooks = {nullptr, marking, &context};
        WalkResult result = MarkOldCallers(File, nullptr, 1, 30, hooks);
        EXPECT_EQ(result.Marked, c.marked);
        EXPECT_EQ(result.Unmarked, c.unmarked);
        EXPECT_EQ(result.NotSaved, 0u);
        callers[1] = context.Written;
        SetWord(callers[1].Flags, c.flags);
        SetWord(callers[2].Flags, DeletedFlag);
        EXPECT_EQ(FileBytes(), Image(callers));
    }
}

// The editor's side: what SaveFirst shows, notes for after the command's
// own message, and leaves on the form for each outcome.
class SaveFirstOutcome : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        InitTerminalGeometry();
        Records = ThreeCallers();
        ASSERT_TRUE(OpenBoardOn(&Disk, Records, 2));
        Board = FileOpen(Disk.Path.c_str(), OpenReadWrite);
        ASSERT_GE(Board, 0);
    }
    void TearDown() override {
        FileClose(Board);
        RemoveBoard(&Disk);
    }
    BoardOnDisk Disk;
    std::vector<UserRecord> Records;
    int Board = -1;
};

TEST_F(SaveFirstOutcome, EachOutcomeHasItsMessage) {
    struct Case {
        const char* name;
        bool newCaller;                 // Enter New's record on the form
        void (*board)(int board);       // what the board does before the save
        bool saved;
        std::vector<std::string> messages;
        const char* note;               // SaveNote afterwards
        uint16_t record;                // the form's number afterwards
    };
    const Case cases[] = {
        {"untouched slot", false, [](int) {}, true, {"Saving First"}, "", 2},
        {"rewritten slot", false,
         [](int b) {
             UserRecord r;
             ASSERT_TRUE(ReadRecordFrom(b, 2, &r));
             BoardLogsOff(&r);
             ASSERT_TRUE(BoardPut(b, 2, r));
         },
         true, {"Saving First"}, "merged with board's update", 2},
        {"file cut", false, [](int b) { ASSERT_EQ(FileTruncate(b, RecordSize), 0); }, false,
         {"Record gone"}, "", 2},
        {"another caller in the slot", false,
         [](int b) { ASSERT_TRUE(BoardPut(b, 2, MakeCaller("Zed Other", "Zap Nd", ""))); }, false,
         {"Record moved"}, "", 2},
        {"slot locked", false, [](int b) { ASSERT_EQ(FileLockRange(b, RecordSize, RecordSize, 0), 0); },
         false, {"Record locked"}, "", 2},
        {"new caller, nobody came", true, [](int) {}, true, {"Saving First"}, "", 4},
        {"new caller after the board's", true,
         [](int b) { ASSERT_TRUE(BoardPut(b, 4, MakeCaller("Board Caller", "X", ""))); }, true,
         {"Saving First"}, "saved as Recd #5", 5},
        {"new caller, file full", true,
         [](int b) { ASSERT_EQ(FileTruncate(b, int64_t(MaxRecordNumber) * RecordSize), 0); }, false,
         {"File full"}, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh terminal, so the last case's message is not on it already.
        ResetConsole();
        ASSERT_TRUE(OpenBoardOn(&Disk, Records, c.newCaller ? 4 : 2));
        FileClose(Board);
        Board = FileOpen(Disk.Path.c_str(), OpenReadWrite);
        c.board(Board);
        FormState& form = Disk.Form;
        UserRecord boardLeft = form.Record;
        if (!c.newCaller) ReadRecordFrom(Board, 2, &boardLeft);
        SET_TEXT(form.Record, Name, "Sam Sysop");
        UserRecord edited = form.Record;
        ClearConsoleOutput();
        // "Saving First" gives way to a failure, if any, before the screen
        // is sent.
        EXPECT_EQ(SaveFirst(&form), c.saved);
        EXPECT_EQ(StatusMessages(), c.messages);
        EXPECT_STREQ(form.SaveNote, c.note);
        EXPECT_EQ(RecordChanged(form), !c.saved);
        EXPECT_EQ(form.Number, c.record);
        std::vector<UserRecord> after = ReadCallerFile(Disk.Path);
        if (c.saved) {
            ASSERT_GE(after.size(), c.record);
            // The board's bytes but for the name and the save's stamp.
            UserRecord expected = boardLeft;
            SET_TEXT(expected, Name, "Sam Sysop");
            std::memcpy(expected.FirstCalled, after[c.record - 1].FirstCalled, DateStampSize);
            EXPECT_EQ(Bytes(after[c.record - 1]), Bytes(expected));
            // What the form shows is what the file holds now.
            EXPECT_EQ(Bytes(form.Record), Bytes(after[c.record - 1]));
            EXPECT_EQ(Bytes(form.AsRead), Bytes(form.Record));
        } else {
            EXPECT_STREQ(form.Record.Name, "Sam Sysop");
            EXPECT_EQ(std::memcmp(form.Record.City, edited.City, sizeof edited.City), 0);
            for (const UserRecord& r : after) EXPECT_STRNE(r.Name, "Sam Sysop");
        }
    }
}

}  // namespace
