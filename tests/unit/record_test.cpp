// Caller records by number on real files: reading to the end and past it,
// appending over stray bytes, new-record defaults, byte-for-byte round trips,
// the 65535th slot, and SaveFirst clean, dirty and with a write that fails.
#include "core/editor.h"
#include "userfile/record.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "screen/help.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/scripted_console.h"
#include "tools/callerfile.h"
#include "userfile/stamp.h"

namespace {

// A record in which every byte differs from its neighbours and from every
// other record's, terminators and all, so any byte moved, dropped or
// rewritten shows.
UserRecord Patterned(int seed) {
    UserRecord r;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&r);
    for (unsigned i = 0; i < RecordSize; ++i) bytes[i] = (unsigned char)(seed * 37 + i * 11 + 1);
    // Text fields end in a zero with stray characters behind it.
    SET_TEXT(r, Name, "Pat Tern");
    r.Name[9] = 'q';
    r.Name[20] = 'r';
    std::memcpy(r.LastCalled, "05 Mar 84  09:07:03", 20);
    return r;
}

std::string Bytes(const UserRecord& r) {
    return std::string(reinterpret_cast<const char*>(&r), RecordSize);
}

class Records : public ::testing::Test {
   protected:
    void SetUp() override {
        dir_ = MakeScratchDir();
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + "/user.bbs";
        InitTerminalGeometry();
        ResetConsole();
        SetFixedClock({2026, 12, 22, 10, 30, 0});
        std::memset(&RecordBuffer, 0, sizeof RecordBuffer);
        CurrentRecord = 0;
        RecordDirty = false;
        UserFile = -1;
    }
    void TearDown() override {
        FileClose(UserFile);
        UserFile = -1;
        RecordDirty = false;
        CurrentRecord = 0;
        std::memset(&RecordBuffer, 0, sizeof RecordBuffer);
        SetFixedClock({2026, 12, 22, 10, 30, 0});  // the default other tests expect
        ResetConsole();
        RemoveTree(dir_);
    }

    // Writes the records (and any stray bytes after them) and opens the file
    // as the editor does.
    void MakeFile(const std::vector<UserRecord>& records, const std::string& tail = "",
                  int mode = OpenReadWrite) {
        std::string bytes;
        for (const UserRecord& r : records) bytes += Bytes(r);
        bytes += tail;
        FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        ASSERT_EQ(std::fclose(f), 0);
        UserFile = FileOpen(path_.c_str(), mode);
        UserFilePath = path_;
        ASSERT_GE(UserFile, 0);
    }

    std::string FileBytes() const { return ReadFileBytes(path_); }

    // Row 1 of the screen after everything written so far.
    std::string StatusRow() const {
        TermScreen* screen = NewScreen();
        FeedScreen(screen, ConsoleOutput());
        std::string row = ScreenRow(screen, 1);
        FreeScreen(screen);
        return row;
    }

    std::string dir_, path_;
};

TEST_F(Records, ReadsWholeRecordsUpToStrayBytes) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2), Patterned(3)};
    MakeFile(recs, std::string(100, 'z'));
    for (uint16_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(ReadRecord(n));
        EXPECT_EQ(Bytes(RecordBuffer), Bytes(recs[n - 1]));
    }
    // The 100 bytes after record 3 are no record; the buffer keeps record 3.
    CurrentRecord = 3;
    EXPECT_FALSE(ReadRecord(4));
    EXPECT_EQ(Bytes(RecordBuffer), Bytes(recs[2]));
    EXPECT_EQ(CurrentRecord, 3);
    EXPECT_FALSE(RecordDirty);
}

TEST_F(Records, MissingRecordsLeaveBufferAndNumber) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2)};
    MakeFile(recs);
    ASSERT_TRUE(ReadRecord(2));
    CurrentRecord = 2;
    RecordDirty = true;
    for (uint16_t n : {uint16_t(0), uint16_t(3), uint16_t(9), uint16_t(65535)}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(ReadRecord(n));
        EXPECT_EQ(Bytes(RecordBuffer), Bytes(recs[1]));
        EXPECT_EQ(CurrentRecord, 2);
        EXPECT_TRUE(RecordDirty);
    }
    // A save after the failed reads goes into record 2's own slot.
    SET_TEXT(RecordBuffer, City, "Ames, IA");
    ASSERT_TRUE(SaveFirst());
    std::vector<UserRecord> after = ReadCallerFile(path_);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(Bytes(after[0]), Bytes(recs[0]));
    EXPECT_STREQ(after[1].City, "Ames, IA");
    EXPECT_EQ(FileBytes().size(), 2 * RecordSize);
}

TEST_F(Records, EmptyFileHasNoRecordOne) {
    MakeFile({});
    EXPECT_FALSE(ReadRecord(1));
    EXPECT_EQ(Bytes(RecordBuffer), std::string(RecordSize, '\0'));
}

TEST_F(Records, NewRecordAppendsOverStrayBytes) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2), Patterned(3)};
    MakeFile(recs, std::string(100, 'z'));
    ASSERT_TRUE(ReadRecord(3));
    CurrentRecord = 4;
    NewRecord();
    EXPECT_FALSE(RecordDirty);
    SET_TEXT(RecordBuffer, Name, "New Caller");
    RecordDirty = true;
    ASSERT_TRUE(SaveFirst());
    EXPECT_FALSE(RecordDirty);

    std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 4 * RecordSize);  // the stray bytes are overwritten, not kept
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bytes.substr(i * RecordSize, RecordSize), Bytes(recs[i])) << "record " << i + 1;
    EXPECT_EQ(bytes.substr(540), Bytes(RecordBuffer));
    ASSERT_TRUE(ReadRecord(4));
    EXPECT_STREQ(RecordBuffer.Name, "New Caller");
}

TEST_F(Records, NewRecordSetsDefaultsAndKeepsTheRest) {
    std::vector<UserRecord> recs;
    for (int i = 1; i <= 7; ++i) recs.push_back(Patterned(i));
    MakeFile(recs);
    ASSERT_TRUE(ReadRecord(7));
    const UserRecord& seven = recs[6];
    SetFixedClock({2031, 7, 4, 8, 5, 9});
    NewRecord();
    const UserRecord& r = RecordBuffer;

    struct WordCase {
        const char* field;
        const Word16& word;
        unsigned value;
    } words[] = {
        {"TimesCalled", r.TimesCalled, 0},
        {"OpaqueWordA", r.OpaqueWordA, 1},
        {"OpaqueWordB", r.OpaqueWordB, 0},
        {"OpaqueWordC", r.OpaqueWordC, 0},
        {"MsgArea", r.MsgArea, 1},
        {"OpaqueWordD", r.OpaqueWordD, 1},
        {"Privilege", r.Privilege, 2},
        {"OpaqueWordE", r.OpaqueWordE, 0},
        {"Flags", r.Flags, 0},
        {"UploadedK", r.UploadedK, 0},
        {"DownloadedK", r.DownloadedK, 0},
        {"OpaqueWordF", r.OpaqueWordF, 0},
        {"FileArea", r.FileArea, 1},
        {"Credit", r.Credit, 0},
        {"Debit", r.Debit, 0},
    };
    for (const WordCase& w : words) EXPECT_EQ(Word(w.word), w.value) << w.field;
    EXPECT_EQ(Word(r.OpaqueWordG), Word(seven.OpaqueWordG));
    EXPECT_EQ(0, std::memcmp(r.OpaqueText, seven.OpaqueText, sizeof r.OpaqueText));
    EXPECT_EQ(std::string(r.FirstCalled, 20), std::string("04 Jul 31  08:05:09\0", 20));

    // Emptied texts lose only their first byte.
    struct TextCase {
        const char* field;
        const char* now;
        const char* before;
        size_t size;
    } texts[] = {
        {"Name", r.Name, seven.Name, sizeof r.Name},
        {"City", r.City, seven.City, sizeof r.City},
        {"Password", r.Password, seven.Password, sizeof r.Password},
        {"LastCalled", r.LastCalled, seven.LastCalled, sizeof r.LastCalled},
    };
    for (const TextCase& t : texts) {
        EXPECT_EQ(t.now[0], 0) << t.field;
        EXPECT_EQ(std::string(t.now + 1, t.size - 1), std::string(t.before + 1, t.size - 1))
            << t.field;
    }
}

TEST_F(Records, NewRecordLeavesTheDirtyFlag) {
    MakeFile({Patterned(1)});
    ASSERT_TRUE(ReadRecord(1));
    RecordDirty = true;
    NewRecord();
    EXPECT_TRUE(RecordDirty);
}

TEST_F(Records, SaveRewritesOnlyTheChangedFieldAndTheStamp) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2), Patterned(3)};
    MakeFile(recs);
    ASSERT_TRUE(ReadRecord(2));
    CurrentRecord = 2;
    SetWord(RecordBuffer.Credit, uint16_t(-250));
    RecordDirty = true;
    SetFixedClock({1999, 1, 31, 23, 58, 7});
    ASSERT_TRUE(SaveFirst());

    std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 3 * RecordSize);
    EXPECT_EQ(bytes.substr(0, RecordSize), Bytes(recs[0]));
    EXPECT_EQ(bytes.substr(2 * RecordSize), Bytes(recs[2]));
    std::string saved = bytes.substr(RecordSize, RecordSize), before = Bytes(recs[1]);
    EXPECT_EQ(saved.substr(72, 20), std::string("31 Jan 99  23:58:07\0", 20));
    EXPECT_EQ(saved.substr(176, 2), std::string("\x06\xff", 2));  // -250, low byte first
    // Everything else, opaque fields and bytes behind terminators included.
    EXPECT_EQ(saved.substr(0, 72), before.substr(0, 72));
    EXPECT_EQ(saved.substr(92, 84), before.substr(92, 84));
    EXPECT_EQ(saved.substr(178), before.substr(178));
}

TEST_F(Records, NameOfThirtyFiveCharactersFits) {
    MakeFile({Patterned(1), Patterned(2)});
    ASSERT_TRUE(ReadRecord(1));
    CurrentRecord = 1;
    const std::string name(35, 'N');
    std::memcpy(RecordBuffer.Name, name.c_str(), 36);
    RecordDirty = true;
    ASSERT_TRUE(SaveFirst());
    std::string bytes = FileBytes();
    EXPECT_EQ(bytes.substr(0, 36), name + std::string(1, '\0'));
    EXPECT_EQ(bytes.substr(36, 36), Bytes(Patterned(1)).substr(36, 36));  // City untouched
}

TEST_F(Records, LastSlotSitsAtItsThirtyTwoBitOffset) {
    MakeFile({Patterned(1)});
    const int64_t lastOffset = int64_t(65534) * RecordSize;         // 11,796,120: past 16 bits
    ASSERT_EQ(FileTruncate(UserFile, lastOffset + RecordSize), 0);  // sparse, mostly holes
    UserRecord last = Patterned(9);
    ASSERT_EQ(FileWriteAt(UserFile, &last, RecordSize, lastOffset), RecordSize);

    ASSERT_TRUE(ReadRecord(65535));
    EXPECT_EQ(Bytes(RecordBuffer), Bytes(last));
    ASSERT_TRUE(ReadRecord(65534));
    EXPECT_EQ(Bytes(RecordBuffer), std::string(RecordSize, '\0'));

    // Writing goes back to the same slot and nowhere else.
    ASSERT_TRUE(ReadRecord(65535));
    CurrentRecord = 65535;
    SET_TEXT(RecordBuffer, Name, "Last Caller");
    RecordDirty = true;
    ASSERT_TRUE(SaveFirst());
    EXPECT_EQ(FileLength(UserFile), lastOffset + RecordSize);
    UserRecord back;
    ASSERT_EQ(FileReadAt(UserFile, &back, RecordSize, lastOffset), RecordSize);
    EXPECT_STREQ(back.Name, "Last Caller");
    ASSERT_EQ(FileReadAt(UserFile, &back, RecordSize, 0), RecordSize);
    EXPECT_EQ(Bytes(back), Bytes(Patterned(1)));
}

TEST_F(Records, SaveFirstDoesNothingWhenClean) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2)};
    MakeFile(recs);
    ASSERT_TRUE(ReadRecord(2));
    CurrentRecord = 2;
    // A change that was never flagged is not written either.
    SET_TEXT(RecordBuffer, Name, "Unflagged");
    const std::string before = FileBytes();
    const std::string stamp(RecordBuffer.FirstCalled, 20);
    EXPECT_TRUE(SaveFirst());
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(std::string(RecordBuffer.FirstCalled, 20), stamp);
    EXPECT_EQ(ConsoleOutput(), "");
    EXPECT_FALSE(RecordDirty);
}

TEST_F(Records, SaveFirstStampsWritesAndShowsOnce) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2)};
    MakeFile(recs);
    ASSERT_TRUE(ReadRecord(1));
    CurrentRecord = 1;
    SET_TEXT(RecordBuffer, Password, "SECRET");
    RecordDirty = true;
    SetFixedClock({2026, 12, 22, 10, 30, 0});
    ASSERT_TRUE(SaveFirst());
    EXPECT_FALSE(RecordDirty);
    EXPECT_EQ(std::string(RecordBuffer.FirstCalled, 20), std::string("22 Dec 26  10:30:00\0", 20));
    EXPECT_EQ(FileBytes().substr(0, RecordSize), Bytes(RecordBuffer));
    EXPECT_NE(StatusRow().find(" Saving First -----"), std::string::npos) << StatusRow();

    // A second call right after finds nothing to save: no output, no stamp.
    SendScreen();
    size_t sent = ConsoleBytesSent();
    SetFixedClock({2027, 1, 2, 3, 4, 5});
    const std::string file = FileBytes();
    EXPECT_TRUE(SaveFirst());
    EXPECT_EQ(ConsoleOutput().substr(sent), "");
    EXPECT_EQ(FileBytes(), file);
    EXPECT_EQ(std::string(RecordBuffer.FirstCalled, 19), "22 Dec 26  10:30:00");
}

TEST_F(Records, SaveFirstKeepsTheChangeWhenTheFileIsReadOnly) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2)};
    MakeFile(recs, "", OpenRead);
    ASSERT_TRUE(ReadRecord(2));
    CurrentRecord = 2;
    SET_TEXT(RecordBuffer, Name, "Lost Edit");
    RecordDirty = true;
    const std::string before = FileBytes();
    EXPECT_FALSE(SaveFirst());
    EXPECT_TRUE(RecordDirty);
    EXPECT_STREQ(RecordBuffer.Name, "Lost Edit");
    EXPECT_EQ(FileBytes(), before);
    EXPECT_NE(StatusRow().find(" Cant save record -----"), std::string::npos) << StatusRow();
}

// Lets a test cap the size of files this process may write, and puts the
// limit and the signal back whatever happens.
class FileSizeLimit {
   public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit capped = saved_;
        capped.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    void Lift() {
        if (lifted_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
        lifted_ = true;
    }
    bool ok() const { return ok_; }

   private:
    struct rlimit saved_;
    void (*savedSignal_)(int);
    bool ok_ = false;
    bool lifted_ = false;
};

TEST_F(Records, FailedAppendLeavesNoPartialRecordAndCanBeRetried) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2), Patterned(3)};
    MakeFile(recs);
    ASSERT_TRUE(ReadRecord(3));
    CurrentRecord = 4;
    NewRecord();
    SET_TEXT(RecordBuffer, Name, "Disk Full");
    RecordDirty = true;

    bool saved;
    size_t lengthWhileFull;
    {
        // Room for 60 of the record's 180 bytes. Nothing may print while the
        // cap is on: the test log is a file too.
        FileSizeLimit limit(3 * RecordSize + 60);
        ASSERT_TRUE(limit.ok());
        saved = SaveFirst();
        lengthWhileFull = size_t(FileLength(UserFile));
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(RecordDirty);
    EXPECT_EQ(lengthWhileFull, 3 * RecordSize);
    EXPECT_EQ(FileBytes().size(), 3 * RecordSize);
    EXPECT_NE(StatusRow().find(" Cant save record -----"), std::string::npos) << StatusRow();

    // With room again the same record goes in whole.
    ASSERT_TRUE(SaveFirst());
    EXPECT_FALSE(RecordDirty);
    std::vector<UserRecord> after = ReadCallerFile(path_);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(FileBytes().size(), 4 * RecordSize);
    EXPECT_STREQ(after[3].Name, "Disk Full");
}

TEST_F(Records, FailedOverwriteKeepsTheChange) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2)};
    MakeFile(recs);
    ASSERT_TRUE(ReadRecord(2));
    CurrentRecord = 2;
    SET_TEXT(RecordBuffer, City, "Nowhere");
    RecordDirty = true;
    // A cap below the file's size refuses even a write inside it.
    bool saved;
    {
        FileSizeLimit limit(RecordSize);
        ASSERT_TRUE(limit.ok());
        saved = SaveFirst();
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(RecordDirty);
    EXPECT_EQ(FileBytes().substr(0, RecordSize), Bytes(recs[0]));
    EXPECT_EQ(FileBytes().size(), 2 * RecordSize);
}

TEST_F(Records, SaveWithoutACurrentRecordFails) {
    MakeFile({Patterned(1)});
    CurrentRecord = 0;
    RecordDirty = true;
    const std::string before = FileBytes();
    EXPECT_FALSE(SaveFirst());
    EXPECT_TRUE(RecordDirty);
    EXPECT_EQ(FileBytes(), before);
}

}  // namespace
