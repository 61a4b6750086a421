// The board writes the caller file while the real sysop has it open: the
// board's stand-in (tests/board/board_writer) rewrites records, appends
// callers, cuts the file, holds locks and replaces the file by a rename at
// moments the test chooses. After every case the whole file is compared
// byte for byte with what the two writers together must leave.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/boardwriter.h"
#include "tools/callerfile.h"

extern char** environ;

namespace {

// Callers whose every byte is set, so a save that put back a stale byte
// anywhere would show.
std::vector<UserRecord> FiveCallers() {
    const char* names[] = {"Alice Able", "Bert Brown", "Carol Cook", "Dan Dell", "Eve Evans"};
    const char* cities[] = {"Austin, TX", "Boston, MA", "Chicago, IL", "Denver, CO", "Eugene, OR"};
    std::vector<UserRecord> records;
    for (int n = 1; n <= 5; ++n) {
        UserRecord r = MakeCaller(names[n - 1], cities[n - 1], "14 Feb 95  08:15:42", Normal, 200);
        SET_TEXT(r, FirstCalled, "03 Jan 91  17:20:05");
        for (size_t i = 0; i < sizeof r.OpaqueText; ++i) r.OpaqueText[i] = (unsigned char)(0xA0 + n * 3 + i);
        SetWord(r.TimesCalled, 40 + n);
        SetWord(r.OpaqueWordA, 0x1111 * n);
        SetWord(r.OpaqueWordG, 0x4747 + n);
        SetWord(r.UploadedK, 100 * n);
        SetWord(r.DownloadedK, 300 + n);
        records.push_back(r);
    }
    return records;
}

bool Touch(const std::string& path) { return WriteCallerFile(path, {}); }

// A text typed into a field: its characters and a zero over the old text,
// whose bytes behind the zero stay.
void Typed(char* field, const char* text) { std::memcpy(field, text, std::strlen(text) + 1); }
#define TYPED(record, field, text) Typed((record).field, (text))

// "DD Mon YY" of the present day.
std::string TodayText() {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[16];
    snprintf(text, sizeof text, "%02d %s %02d", t.tm_mday, months[t.tm_mon], t.tm_year % 100);
    return text;
}

// A save stamps FirstCalled with the moment it ran; the expected record
// takes the stamp the file holds once it is seen to be today's.
void TakeSaveStamp(UserRecord* expected, const std::vector<UserRecord>& file, size_t n, const std::string& day) {
    ASSERT_GE(file.size(), n);
    const char* stamp = file[n - 1].FirstCalled;
    EXPECT_EQ(std::string(stamp, 9), day) << "record " << n << " not stamped by the save: " << stamp;
    std::memcpy(expected->FirstCalled, stamp, sizeof expected->FirstCalled);
}

class BoardWrites : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    // The five callers back in the file, as each case of a table begins.
    void Reset() {
        ASSERT_FALSE(scratch.dir.empty());
        file = scratch.Path("user.bbs");
        expected = FiveCallers();
        ASSERT_TRUE(WriteCallerFile(file, expected));
        day = TodayText();
    }
    // A new editor session on the scratch folder.
    void Start() {
        session.reset(new PtySession);
        s = session.get();
        ASSERT_TRUE(StartOn(s, scratch.dir));
    }
    void Quit() {
        ASSERT_TRUE(PtyType(s, "q"));
        EXPECT_EQ(PtyWaitExit(s, 5000), 0);
    }
    // What the board's stand-in does to a caller logging off.
    std::vector<std::string> LogOff(int n) {
        std::string record = std::to_string(n);
        return {"set", record, "TimesCalled", "9999", "set", record, "LastCalled", "22 Dec 26  10:29:00",
                "set", record, "UploadedK", "512"};
    }
    void LoggedOff(UserRecord* r) {
        SetWord(r->TimesCalled, 9999);
        SET_TEXT(*r, LastCalled, "22 Dec 26  10:29:00");
        SetWord(r->UploadedK, 512);
    }

    Scratch scratch;
    std::string file, day;
    std::vector<UserRecord> expected;
    std::unique_ptr<PtySession> session;
    PtySession* s = nullptr;
};

TEST_F(BoardWrites, SaveMergesTheBoardsUpdate) {
    struct Case {
        const char* name;
        bool locking;    // the board locks the record while it writes
        bool sameField;  // the board writes the city too
    };
    const Case cases[] = {
        {"different fields", false, false},
        {"different fields, board locks", true, false},
        {"the same field", false, true},
        {"the same field, board locks", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Start();
        Keys(s, "+c\x18" "dallas, tx\r", "Dallas Tx", 15);
        std::vector<std::string> steps;
        if (c.locking) steps.push_back("locking");
        for (const std::string& step : LogOff(2)) steps.push_back(step);
        if (c.sameField) steps.insert(steps.end(), {"set", "2", "City", "Board Town"});
        ASSERT_EQ(RunBoard(file, steps), 0);
        if (!c.locking && !c.sameField) {
            // With the change unsaved nothing is read again: the form keeps
            // the sysop's record, and the save merges. The idle look comes
            // once a second, so this waits long enough for one that must not
            // show.
            EXPECT_FALSE(PtyWaitForText(s, " Updated by board ", 1, 1700));
            EXPECT_EQ(Cells(*s, 12, 22, 5), "42   ");
        }
        Keys(s, "+", StatusRow("Next; merged with board's update"), 1);
        // Said behind the command's own message, which would hide it.
        EXPECT_EQ(ScreenRow(s->screen, 1), StatusRow("Next; merged with board's update"));
        EXPECT_EQ(Cells(*s, 10, 16, 5), "3    ");
        Quit();
        LoggedOff(&expected[1]);
        TYPED(expected[1], City, "Dallas Tx");
        std::vector<UserRecord> after = ReadCallerFile(file);
        TakeSaveStamp(&expected[1], after, 2, day);
        EXPECT_EQ(ReadFileBytes(file), Join(expected));
        PtyStop(s);
    }
}

TEST_F(BoardWrites, NewCallerTakesTheNextFreeNumber) {
    Start();
    Keys(s, "ennew caller\r", "New Caller", 13);
    EXPECT_EQ(Cells(*s, 10, 16, 5), "6    ");
    // The board's caller logs on first and takes number 6.
    ASSERT_EQ(RunBoard(file, {"locking", "append", "Board Caller"}), 0);
    // Saves, then stays on the record.
    Keys(s, "a\r", StatusRow("Position to Record Number; saved as Recd #7"), 1);
    EXPECT_EQ(Cells(*s, 10, 16, 5), "7    ");
    EXPECT_EQ(Cells(*s, 13, 14, 10), "New Caller");
    // Changed again, the record goes back into its own new slot.
    Keys(s, "c\x18" "here, tx\r", "Here Tx", 15);
    Quit();
    std::vector<UserRecord> after = ReadCallerFile(file);
    ASSERT_EQ(after.size(), 7u);
    EXPECT_STREQ(after[5].Name, "Board Caller");
    expected.push_back(after[5]);  // the board's own bytes, checked by name
    // A new caller: the last record's bytes with a new caller's defaults.
    UserRecord added = expected[4];
    for (char* text : {added.Name, added.City, added.Password, added.LastCalled}) text[0] = 0;
    for (Word16* word : {&added.TimesCalled, &added.OpaqueWordB, &added.OpaqueWordC, &added.OpaqueWordE,
                         &added.Flags, &added.UploadedK, &added.DownloadedK, &added.OpaqueWordF,
                         &added.Credit, &added.Debit})
        SetWord(*word, 0);
    for (Word16* word : {&added.OpaqueWordA, &added.MsgArea, &added.OpaqueWordD, &added.FileArea})
        SetWord(*word, 1);
    SetWord(added.Privilege, Normal);
    TYPED(added, Name, "New Caller");
    TYPED(added, City, "Here Tx");
    TakeSaveStamp(&added, after, 7, day);
    expected.push_back(added);
    EXPECT_EQ(ReadFileBytes(file), Join(expected));
}

TEST_F(BoardWrites, LockedRecordIsRefusedThenSaved) {
    Start();
    pid_t board = StartBoard(file, {"lock", "2", "touch", scratch.Path("held"), "waitfor",
                                    scratch.Path("release"), "unlock", "2"});
    ASSERT_TRUE(WaitForFile(scratch.Path("held")));
    Keys(s, "+c\x18" "dallas, tx\r+", " Record locked ", 1);
    EXPECT_EQ(Cells(*s, 10, 16, 5), "2    ");
    EXPECT_EQ(Cells(*s, 15, 14, 10), "Dallas Tx ");
    EXPECT_EQ(ReadFileBytes(file), Join(expected));
    ASSERT_TRUE(Touch(scratch.Path("release")));
    ASSERT_EQ(FinishBoard(board), 0);
    Keys(s, "+", StatusRow("Next"), 1);
    EXPECT_EQ(Cells(*s, 10, 16, 5), "3    ");
    Quit();
    TYPED(expected[1], City, "Dallas Tx");
    TakeSaveStamp(&expected[1], ReadCallerFile(file), 2, day);
    EXPECT_EQ(ReadFileBytes(file), Join(expected));
}

TEST_F(BoardWrites, RecordCutOffIsGone) {
    Start();
    Keys(s, "zc\x18" "dallas, tx\r", "Dallas Tx", 15);
    ASSERT_EQ(RunBoard(file, {"cut", "4"}), 0);
    Keys(s, "-", StatusRow("Record gone"), 1);
    EXPECT_EQ(Cells(*s, 10, 16, 5), "5    ");
    // Quit says so too, the same message again; a second Q leaves without
    // the change.
    ASSERT_TRUE(PtyType(s, "q"));
    KeysTaken(s);
    EXPECT_EQ(ScreenRow(s->screen, 1), StatusRow("Record gone"));
    ASSERT_TRUE(PtyType(s, "q"));
    EXPECT_EQ(PtyWaitExit(s, 5000), 0);
    expected.pop_back();
    EXPECT_EQ(ReadFileBytes(file), Join(expected));
}

TEST_F(BoardWrites, MarkOldKeepsWhatTheBoardWroteMeanwhile) {
    // Record 3 is old and without credit; everyone else called lately.
    for (int i : {0, 1, 3, 4}) SET_TEXT(expected[i], LastCalled, (day + "  08:00:00").c_str());
    SetWord(expected[2].Credit, 0);
    ASSERT_TRUE(WriteCallerFile(file, expected));
    Start();
    // The board holds record 3 until the pass is waiting for it, then
    // rewrites it while the pass still has the bytes it read before.
    pid_t board = StartBoard(file, {"lock", "3", "touch", scratch.Path("held"), "waitfor",
                                    scratch.Path("release"), "set", "3", "UploadedK", "777", "set",
                                    "3", "TimesCalled", "77", "unlock", "3"});
    ASSERT_TRUE(WaitForFile(scratch.Path("held")));
    ASSERT_TRUE(PtyType(s, "o30\r"));
    ASSERT_TRUE(WaitForLockWait(s->pid)) << ScreenText(s->screen);
    ASSERT_TRUE(Touch(scratch.Path("release")));
    ASSERT_EQ(FinishBoard(board), 0);
    ASSERT_TRUE(PtyWaitForText(s, " Marked 1 as deleted ", 1)) << ScreenText(s->screen);
    Quit();
    SetWord(expected[2].UploadedK, 777);
    SetWord(expected[2].TimesCalled, 77);
    SetWord(expected[2].Flags, DeletedFlag);
    EXPECT_EQ(ReadFileBytes(file), Join(expected));
}

TEST_F(BoardWrites, IdleEditorShowsTheFreshRecord) {
    struct Case {
        const char* name;
        bool replace;  // the board puts a new file under the name
        const char* message;
    };
    const Case cases[] = {
        {"rewritten in place", false, "Updated by board"},
        {"replaced by a rename", true, "File replaced, reopened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ASSERT_EQ(link(file.c_str(), scratch.Path("orphan").c_str()), 0);
        Start();
        Keys(s, "+", StatusRow("Next"), 1);
        std::vector<std::string> steps;
        if (c.replace) steps.push_back("replace");
        for (const std::string& step : LogOff(2)) steps.push_back(step);
        ASSERT_EQ(RunBoard(file, steps), 0);
        ASSERT_TRUE(PtyWaitForText(s, " " + std::string(c.message) + " ", 1, 4000))
            << ScreenText(s->screen);
        EXPECT_EQ(Cells(*s, 12, 22, 5), "9999 ");
        EXPECT_EQ(Cells(*s, 11, 58, 20), " 22 Dec 26  10:29:00");
        EXPECT_EQ(Cells(*s, 0, 0, 10), "Command:  ");
        EXPECT_EQ(ScreenCursor(s->screen).row, 0);
        EXPECT_EQ(ScreenCursor(s->screen).col, 9);
        // A change now is made to the fresh record and saved without a merge.
        Keys(s, "c\x18" "dallas, tx\r+", StatusRow("Next"), 1);
        Quit();
        std::vector<UserRecord> original = FiveCallers();
        LoggedOff(&expected[1]);
        TYPED(expected[1], City, "Dallas Tx");
        TakeSaveStamp(&expected[1], ReadCallerFile(file), 2, day);
        EXPECT_EQ(ReadFileBytes(file), Join(expected));
        // The file that lost its name got nothing from the editor.
        if (c.replace) {
            EXPECT_EQ(ReadFileBytes(scratch.Path("orphan")), Join(original));
        }
        PtyStop(s);
        unlink(scratch.Path("orphan").c_str());
    }
}

TEST_F(BoardWrites, FileReplacedUnderAnUnsavedChange) {
    ASSERT_EQ(link(file.c_str(), scratch.Path("orphan").c_str()), 0);
    Start();
    Keys(s, "+c\x18" "dallas, tx\r", "Dallas Tx", 15);
    std::vector<std::string> steps = {"replace"};
    for (const std::string& step : LogOff(2)) steps.push_back(step);
    ASSERT_EQ(RunBoard(file, steps), 0);
    // The reopen's own message gives way to the command's before the screen
    // is sent; the files' bytes below show where the save went.
    Keys(s, "+", StatusRow("Next; merged with board's update"), 1);
    EXPECT_EQ(Cells(*s, 10, 16, 5), "3    ");
    // Later saves go into the new file too.
    Keys(s, "c\x18" "waco, tx\r", "Waco Tx", 15);
    Quit();
    std::vector<UserRecord> after = ReadCallerFile(file);
    LoggedOff(&expected[1]);
    TYPED(expected[1], City, "Dallas Tx");
    TakeSaveStamp(&expected[1], after, 2, day);
    TYPED(expected[2], City, "Waco Tx");
    TakeSaveStamp(&expected[2], after, 3, day);
    EXPECT_EQ(ReadFileBytes(file), Join(expected));
    EXPECT_EQ(ReadFileBytes(scratch.Path("orphan")), Join(FiveCallers()));
}

}  // namespace
