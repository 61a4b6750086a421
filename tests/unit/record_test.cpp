// Caller records by number on real files, as the form takes them: reading
// to the end and past it, appending over stray bytes, new-record defaults,
// byte-for-byte round trips, the 65535th slot, and SaveFirst clean,
// changed and with a write that fails.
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
        form = FormState();
    }
    void TearDown() override {
        FileClose(form.File);
        form.File = -1;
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
        form.File = FileOpen(path_.c_str(), mode);
        form.Path = path_;
        ASSERT_GE(form.File, 0);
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
    FormState form;
};

TEST_F(Records, ReadsWholeRecordsUpToStrayBytes) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2), Patterned(3)};
    MakeFile(recs, std::string(100, 'z'));
    for (uint16_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(LoadRecord(&form, n));
        EXPECT_EQ(Bytes(form.Record), Bytes(recs[n - 1]));
        EXPECT_EQ(Bytes(form.AsRead), Bytes(recs[n - 1]));
        EXPECT_EQ(form.Number, n);
    }
    // The 100 bytes after record 3 are no record; the form keeps record 3.
    EXPECT_FALSE(LoadRecord(&form, 4));
    EXPECT_EQ(Bytes(form.Record), Bytes(recs[2]));
    EXPECT_EQ(form.Number, 3);
    EXPECT_FALSE(RecordChanged(form));
}

TEST_F(Records, MissingRecordsLeaveBufferAndNumber) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2)};
    MakeFile(recs);
    ASSERT_TRUE(LoadRecord(&form, 2));
    SET_TEXT(form.Record, City, "Ames, IA");
    const std::string changed = Bytes(form.Record);
    for (uint16_t n : {uint16_t(0), uint16_t(3), uint16_t(9), uint16_t(65535)}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(LoadRecord(&form, n));
        EXPECT_EQ(Bytes(form.Record), changed);
        EXPECT_EQ(Bytes(form.AsRead), Bytes(recs[1]));
        EXPECT_EQ(form.Number, 2);
        EXPECT_TRUE(RecordChanged(form));
    }
    // A save after the failed reads goes into record 2's own slot.
    ASSERT_TRUE(SaveFirst(&form));
    std::vector<UserRecord> after = ReadCallerFile(path_);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(Bytes(after[0]), Bytes(recs[0]));
    EXPECT_STREQ(after[1].City, "Ames, IA");
    EXPECT_EQ(FileBytes().size(), 2 * RecordSize);
}

TEST_F(Records, EmptyFileHasNoRecordOne) {
    MakeFile({});
    EXPECT_FALSE(LoadRecord(&form, 1));
    EXPECT_EQ(Bytes(form.Record), std::string(RecordSize, '\0'));
}

TEST_F(Records, NewRecordAppendsOverStrayBytes) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2), Patterned(3)};
    MakeFile(recs, std::string(100, 'z'));
    ASSERT_TRUE(LoadRecord(&form, 3));
    EnterNewCommand(&form);
    EXPECT_EQ(form.Number, 4);
    EXPECT_FALSE(form.InFile);
    EXPECT_FALSE(RecordChanged(form));
    SET_TEXT(form.Record, Name, "New Caller");
    ASSERT_TRUE(SaveFirst(&form));
    EXPECT_FALSE(RecordChanged(form));
    EXPECT_TRUE(form.InFile);

    std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 4 * RecordSize);  // the stray bytes are overwritten, not kept
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bytes.substr(i * RecordSize, RecordSize), Bytes(recs[i])) << "record " << i + 1;
    EXPECT_EQ(bytes.substr(540), Bytes(form.Record));
    ASSERT_TRUE(LoadRecord(&form, 4));
    EXPECT_STREQ(form.Record.Name, "New Caller");
}

TEST_F(Records, NewRecordSetsDefaultsAndKeepsTheRest) {
    std::vector<UserRecord> recs;
    for (int i = 1; i <= 7; ++i) recs.push_back(Patterned(i));
    MakeFile(recs);
    ASSERT_TRUE(LoadRecord(&form, 7));
    const UserRecord& seven = recs[6];
    SetFixedClock({2031, 7, 4, 8, 5, 9});
    EnterNewCommand(&form);
    EXPECT_EQ(form.Number, 8);
    const UserRecord& r = form.Record;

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

// A change on the form reaches the file before the new caller takes its
// place, and the new caller holds no change of its own.
TEST_F(Records, NewRecordSavesTheChangeBeforeIt) {
    MakeFile({Patterned(1)});
    ASSERT_TRUE(LoadRecord(&form, 1));
    SET_TEXT(form.Record, City, "Ames, IA");
    EnterNewCommand(&form);
    EXPECT_FALSE(RecordChanged(form));
    EXPECT_FALSE(form.InFile);
    EXPECT_EQ(form.Number, 2);
    std::vector<UserRecord> after = ReadCallerFile(path_);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_STREQ(after[0].City, "Ames, IA");
}

TEST_F(Records, SaveRewritesOnlyTheChangedFieldAndTheStamp) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2), Patterned(3)};
    MakeFile(recs);
    ASSERT_TRUE(LoadRecord(&form, 2));
    SetWord(form.Record.Credit, uint16_t(-250));
    SetFixedClock({1999, 1, 31, 23, 58, 7});
    ASSERT_TRUE(SaveFirst(&form));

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
    ASSERT_TRUE(LoadRecord(&form, 1));
    const std::string name(35, 'N');
    std::memcpy(form.Record.Name, name.c_str(), 36);
    ASSERT_TRUE(SaveFirst(&form));
    std::string bytes = FileBytes();
    EXPECT_EQ(bytes.substr(0, 36), name + std::string(1, '\0'));
    EXPECT_EQ(bytes.substr(36, 36), Bytes(Patterned(1)).substr(36, 36));  // City untouched
}

TEST_F(Records, LastSlotSitsAtItsThirtyTwoBitOffset) {
    MakeFile({Patterned(1)});
    const int64_t lastOffset = int64_t(65534) * RecordSize;         // 11,796,120: past 16 bits
    ASSERT_EQ(FileTruncate(form.File, lastOffset + RecordSize), 0);  // sparse, mostly holes
    UserRecord last = Patterned(9);
    ASSERT_EQ(FileWriteAt(form.File, &last, RecordSize, lastOffset), RecordSize);

    ASSERT_TRUE(LoadRecord(&form, 65535));
    EXPECT_EQ(Bytes(form.Record), Bytes(last));
    ASSERT_TRUE(LoadRecord(&form, 65534));
    EXPECT_EQ(Bytes(form.Record), std::string(RecordSize, '\0'));

    // Writing goes back to the same slot and nowhere else.
    ASSERT_TRUE(LoadRecord(&form, 65535));
    SET_TEXT(form.Record, Name, "Last Caller");
    ASSERT_TRUE(SaveFirst(&form));
    EXPECT_EQ(FileLength(form.File), lastOffset + RecordSize);
    UserRecord back;
    ASSERT_EQ(FileReadAt(form.File, &back, RecordSize, lastOffset), RecordSize);
    EXPECT_STREQ(back.Name, "Last Caller");
    ASSERT_EQ(FileReadAt(form.File, &back, RecordSize, 0), RecordSize);
    EXPECT_EQ(Bytes(back), Bytes(Patterned(1)));
}

TEST_F(Records, SaveFirstDoesNothingWhenClean) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2)};
    MakeFile(recs);
    ASSERT_TRUE(LoadRecord(&form, 2));
    const std::string before = FileBytes();
    const std::string stamp(form.Record.FirstCalled, 20);
    EXPECT_TRUE(SaveFirst(&form));
    // A change put back byte for byte is no change either.
    SET_TEXT(form.Record, Name, "Changed");
    form.Record = form.AsRead;
    EXPECT_TRUE(SaveFirst(&form));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(std::string(form.Record.FirstCalled, 20), stamp);
    EXPECT_EQ(ConsoleOutput(), "");
    EXPECT_FALSE(RecordChanged(form));
}

TEST_F(Records, SaveFirstStampsWritesAndShowsOnce) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2)};
    MakeFile(recs);
    ASSERT_TRUE(LoadRecord(&form, 1));
    SET_TEXT(form.Record, Password, "SECRET");
    SetFixedClock({2026, 12, 22, 10, 30, 0});
    ASSERT_TRUE(SaveFirst(&form));
    EXPECT_FALSE(RecordChanged(form));
    EXPECT_EQ(std::string(form.Record.FirstCalled, 20), std::string("22 Dec 26  10:30:00\0", 20));
    EXPECT_EQ(FileBytes().substr(0, RecordSize), Bytes(form.Record));
    EXPECT_NE(StatusRow().find(" Saving First -----"), std::string::npos) << StatusRow();

    // A second call right after finds nothing to save: no output, no stamp.
    SendScreen();
    size_t sent = ConsoleBytesSent();
    SetFixedClock({2027, 1, 2, 3, 4, 5});
    const std::string file = FileBytes();
    EXPECT_TRUE(SaveFirst(&form));
    EXPECT_EQ(ConsoleOutput().substr(sent), "");
    EXPECT_EQ(FileBytes(), file);
    EXPECT_EQ(std::string(form.Record.FirstCalled, 19), "22 Dec 26  10:30:00");
}

TEST_F(Records, SaveFirstKeepsTheChangeWhenTheFileIsReadOnly) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2)};
    MakeFile(recs, "", OpenRead);
    ASSERT_TRUE(LoadRecord(&form, 2));
    SET_TEXT(form.Record, Name, "Lost Edit");
    const std::string before = FileBytes();
    EXPECT_FALSE(SaveFirst(&form));
    EXPECT_TRUE(RecordChanged(form));
    EXPECT_STREQ(form.Record.Name, "Lost Edit");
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
    ASSERT_TRUE(LoadRecord(&form, 3));
    EnterNewCommand(&form);
    SET_TEXT(form.Record, Name, "Disk Full");

    bool saved;
    size_t lengthWhileFull;
    {
        // Room for 60 of the record's 180 bytes. Nothing may print while the
        // cap is on: the test log is a file too.
        FileSizeLimit limit(3 * RecordSize + 60);
        ASSERT_TRUE(limit.ok());
        saved = SaveFirst(&form);
        lengthWhileFull = size_t(FileLength(form.File));
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(RecordChanged(form));
    EXPECT_EQ(lengthWhileFull, 3 * RecordSize);
    EXPECT_EQ(FileBytes().size(), 3 * RecordSize);
    EXPECT_NE(StatusRow().find(" Cant save record -----"), std::string::npos) << StatusRow();

    // With room again the same record goes in whole.
    ASSERT_TRUE(SaveFirst(&form));
    EXPECT_FALSE(RecordChanged(form));
    std::vector<UserRecord> after = ReadCallerFile(path_);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(FileBytes().size(), 4 * RecordSize);
    EXPECT_STREQ(after[3].Name, "Disk Full");
}

TEST_F(Records, FailedOverwriteKeepsTheChange) {
    std::vector<UserRecord> recs = {Patterned(1), Patterned(2)};
    MakeFile(recs);
    ASSERT_TRUE(LoadRecord(&form, 2));
    SET_TEXT(form.Record, City, "Nowhere");
    // A cap below the file's size refuses even a write inside it.
    bool saved;
    {
        FileSizeLimit limit(RecordSize);
        ASSERT_TRUE(limit.ok());
        saved = SaveFirst(&form);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(RecordChanged(form));
    EXPECT_EQ(FileBytes().substr(0, RecordSize), Bytes(recs[0]));
    EXPECT_EQ(FileBytes().size(), 2 * RecordSize);
}

TEST_F(Records, SaveWithoutACurrentRecordFails) {
    MakeFile({Patterned(1)});
    TakeRecord(&form, 0, Patterned(1), true);
    SET_TEXT(form.Record, Name, "Nobody");
    const std::string before = FileBytes();
    EXPECT_FALSE(SaveFirst(&form));
    EXPECT_TRUE(RecordChanged(form));
    EXPECT_EQ(FileBytes(), before);
}

}  // namespace
