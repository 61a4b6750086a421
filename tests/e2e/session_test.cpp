// End-to-end sessions of the built sysop under a pseudo-terminal: moving
// through the file, changing every field, adding a caller and quitting, with
// the screen and the bytes of the caller file checked afterwards; also the
// command line (a file that will not open, --help, --version, options
// refused, paths with / and -, after --, or holding blanks, commas and plus
// signs).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/e2e/e2e_files.h"
#include "tests/e2e/editor_session.h"
#include "tests/harness/pty_runner.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/controlbytes.h"
#include "tools/callerfile.h"

namespace {

// Shown on the status line until the first command replaces it; the test matches the full row
// through StatusRow, so leftover characters beside the text would fail too.
const char* const StartBanner = "Zarn's Sysop Utility 10 July 84";

// A caller whose bytes no command touches are all set, so a save that
// rewrote anything but the fields it should would show.
UserRecord FilledCaller(int n, const char* name, const char* city) {
    // The arguments after the stamp are the privilege, a credit of 200 cents and the flag word
    // 0x0104. That word has other bits set besides the deleted mark, so a command that overwrote
    // the flags instead of setting one bit would show.
    UserRecord r = MakeCaller(name, city, "14 Feb 95  08:15:42", Normal, 200, 0x0104);
    // FirstCalled differs from the LastCalled stamp passed above, so the form check can tell the
    // two apart if they are swapped.
    SET_TEXT(r, FirstCalled, "03 Jan 91  17:20:05");
    // The fill depends on both n and i: record 1 starts at 0xA3 and record 2 at 0xA6. Bytes copied
    // from a neighbouring record or shifted within the field therefore no longer match.
    for (size_t i = 0; i < sizeof r.OpaqueText; ++i)
        r.OpaqueText[i] = (unsigned char)(0xA0 + n * 3 + i);
    // The counters carry n as well, so record 1 shows 41 calls, 100K up and 301K down, and a form
    // still holding another record's numbers is noticed.
    SetWord(r.TimesCalled, 40 + n);
    SetWord(r.OpaqueWordA, 0x1111 * n);
    SetWord(r.OpaqueWordB, 0x0A0B + n);
    SetWord(r.OpaqueWordC, 0xC0C0 + n);
    SetWord(r.OpaqueWordD, 0x0D0D + n);
    SetWord(r.OpaqueWordE, 0xE00E + n);
    SetWord(r.OpaqueWordF, 0xF0F0 + n);
    SetWord(r.OpaqueWordG, 0x4747 + n);
    SetWord(r.UploadedK, 100 * n);
    SetWord(r.DownloadedK, 300 + n);
    SetWord(r.MsgArea, 2);
    SetWord(r.FileArea, 3);
    SetWord(r.Debit, 150);
    return r;
}

// Builds the same bytes on every call, because nothing here reads a clock or other state; tests
// may call it again to get the expected file image instead of keeping a copy.
std::vector<UserRecord> FiveCallers() {
    return {FilledCaller(1, "Alice Able", "Austin, TX"),
            FilledCaller(2, "Bert Brown", "Boston, MA"),
            FilledCaller(3, "Carol Cook", "Chicago, IL"), FilledCaller(4, "Dan Dell", "Denver, CO"),
            FilledCaller(5, "Eve Evans", "Eugene, OR")};
}

// Takes the record as it lies in memory, including whatever follows a text's terminator, so
// comparisons cover bytes that no field accessor would reveal.
std::string Bytes(const UserRecord& r) { return std::string((const char*)&r, sizeof r); }

// The expected file is the records back to back with no header or separator; comparing it with the
// real file also catches a changed length.
std::string FileImage(const std::vector<UserRecord>& records) {
    std::string bytes;
    for (const UserRecord& r : records) bytes += Bytes(r);
    return bytes;
}

// strnlen stops at the field's size, so a text that fills its field with no terminating zero is
// still read within bounds.
std::string FieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}
// A macro because sizeof has to see the array member itself; passed to a function, the field would
// decay to a pointer and its size would be lost.
#define FIELD_TEXT(record, field) FieldText((record).field, sizeof((record).field))

// Seconds since the epoch of a stamp "DD Mon YY  HH:MM:SS" in local time;
// -1 when it does not have that shape.
time_t StampTime(const std::string& stamp) {
    // The position in this table is the tm_mon value, January being 0, so the order must stay as
    // it is.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The length is tested first, and the || stops there when it fails; the fixed indexes here and
    // below rely on exactly 19 characters.
    if (stamp.size() != 19 || stamp[2] != ' ' || stamp[6] != ' ' || stamp.substr(9, 2) != "  " ||
        stamp[13] != ':' || stamp[16] != ':')
        return -1;
    // These are the ten digit positions: day 0-1, year 7-8, hour 11-12, minute 14-15, second
    // 17-18. The conversion below subtracts '0' without looking again, so this check must come
    // before it.
    for (int i : {0, 1, 7, 8, 11, 12, 14, 15, 17, 18})
        if (stamp[i] < '0' || stamp[i] > '9') return -1;
    auto two = [&](int at) { return (stamp[at] - '0') * 10 + (stamp[at + 1] - '0'); };
    struct tm t = {};
    // The -1 stands for "no month matched". Left at the zero from the initialiser, an unknown
    // month name would pass as January.
    t.tm_mon = -1;
    for (int m = 0; m < 12; ++m)
        if (stamp.compare(3, 3, months[m]) == 0) t.tm_mon = m;
    if (t.tm_mon < 0) return -1;
    t.tm_mday = two(0);
    int yy = two(7);
    // tm_year counts from 1900 and the stamp has two digits, so 80 to 99 mean the 1900s and 00 to
    // 79 the 2000s: "98" gives 98 (1998), "03" gives 103 (2003).
    t.tm_year = yy >= 80 ? yy : 100 + yy;
    t.tm_hour = two(11);
    t.tm_min = two(14);
    t.tm_sec = two(17);
    // A negative value makes mktime work out whether daylight saving applies; a fixed 0 could put
    // a summer stamp an hour off and outside the window the caller allows.
    t.tm_isdst = -1;
    return mktime(&t);
}

// Checks that a stamp was written during the editor's run by turning it back into seconds and
// allowing a minute on either side. The ASSERT leaves this helper alone, so the calling test goes
// on after a malformed stamp.
void ExpectStampedBetween(const char* stamp, time_t before, time_t after) {
    // The parameter is a plain pointer, so the field size, 19 characters and a terminator, has to
    // be given by hand.
    std::string text = FieldText(stamp, 20);
    time_t at = StampTime(text);
    ASSERT_NE(at, -1) << "not a stamp: \"" << text << "\"";
    EXPECT_GE(at, before - 60) << text;
    EXPECT_LE(at, after + 60) << text;
}

// One row of the walk: the keys are sent to an editor still standing where the previous row left
// it, so rows can't be reordered or removed without adjusting the records that follow.
struct MoveStep {
    const char* keys;
    int record;          // the record shown afterwards
    const char* status;  // the last message on the status line
};

// One long session in which later parts build on earlier ones: the walk ends on record 3, the
// edits change that record, "+" saves it, and a sixth caller is added from record 4. The file is
// compared as bytes before the first save and again after quitting.
TEST(Session, WalkEditAddAndQuit) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    std::vector<UserRecord> before = FiveCallers();
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), before));

    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    // Start-up: the banner, record 1, and the command prompt.
    EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow(StartBanner)) << ScreenText(s.screen);
    // The arguments after the session are row, column and width, counted from 0. The expected
    // texts include trailing blanks, so remains of a longer earlier value would fail the
    // comparison.
    EXPECT_EQ(Cells(s, 0, 0, 10), "Command:  ");
    EXPECT_EQ(Cells(s, 10, 16, 5), "1    ");
    EXPECT_EQ(Cells(s, 13, 14, 36), Padded("Alice Able", 36));
    EXPECT_EQ(Cells(s, 15, 14, 36), Padded("Austin, TX", 36));
    EXPECT_EQ(Cells(s, 11, 21, 20), " 03 Jan 91  17:20:05");
    EXPECT_EQ(Cells(s, 11, 58, 20), " 14 Feb 95  08:15:42");
    EXPECT_EQ(Cells(s, 12, 22, 5), "41   ");
    EXPECT_EQ(Cells(s, 14, 18, 20), "********            ");
    EXPECT_EQ(Cells(s, 16, 18, 5), "2    ");
    EXPECT_EQ(Cells(s, 16, 37, 5), "3    ");
    EXPECT_EQ(Cells(s, 17, 18, 7), "   100K");
    EXPECT_EQ(Cells(s, 17, 38, 7), "   301K");
    // Credit and debit are stored in hundredths: the words 200 and 150 appear as $2.00 and $1.50.
    EXPECT_EQ(Cells(s, 18, 16, 7), "$2.00  ");
    EXPECT_EQ(Cells(s, 18, 32, 7), "$1.50  ");
    EXPECT_EQ(Cells(s, 19, 19, 8), "Normal  ");

    // The empty first entry lets a record number, which starts at 1, index the table directly.
    const char* names[] = {"", "Alice Able", "Bert Brown", "Carol Cook", "Dan Dell", "Eve Evans"};
    const std::vector<MoveStep> moves = {
        {"+", 2, "Next"},
        {">", 3, "Next"},
        {"-", 2, "Previous"},
        {"<", 1, "Previous"},
        {",", 1, "First One"},
        {"z", 5, "End"},
        {".", 5, "Last One"},
        {"=", 5, "Last One"},
        {"_", 4, "Previous"},
        {"B", 1, "Beginning"},
        {"a3\r", 3, "Position to Record Number"},
        {"A9\r", 3, "No such Record"},
        {"a0\r", 3, "Position to Record Number"},
    };
    // Both ends and bad numbers are covered: at record 1 "," stays put with "First One", and at
    // record 5 "." and "=" stay with "Last One". Record 9 does not exist and 0 does not move, so
    // both leave record 3 shown, which the edits below depend on.
    for (const MoveStep& step : moves) {
        SCOPED_TRACE(std::string("keys ") + step.keys);
        Keys(&s, step.keys);
        EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow(step.status)) << ScreenText(s.screen);
        EXPECT_EQ(Cells(s, 10, 16, 5), Padded(std::to_string(step.record), 5));
        EXPECT_EQ(Cells(s, 13, 14, 36), Padded(names[step.record], 36));
        EXPECT_EQ(Cells(s, 0, 0, 10), "Command:  ");
    }
    // Moving about changed nothing.
    const std::string original = FileImage(before);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), original);

    // Every field command on record 3; each value shows on the form at once.
    struct FieldStep {
        // The first character is the command letter; what follows is its answer, ended by a
        // carriage return where the command reads a line. "d" takes no answer.
        const char* keys;
        int row, col;
        std::string shown;
        const char* status;  // nullptr: the status line is not checked
    };
    // Ctrl-X (\x18) clears the old value before the new one is typed. The literal is split after
    // it because a hex escape swallows following hex digits: "\x18dallas" would not mean Ctrl-X
    // and then "d". The name shows blanks squeezed and letter case fixed, the city its comma
    // dropped, and "$5" adds 500 to the credit of 200, giving $7.00.
    const std::vector<FieldStep> edits = {
        {"n\x18" "jOHN   sMITH\r", 13, 14, Padded("John Smith", 36), nullptr},
        {"c\x18" "dallas, tx\r", 15, 14, Padded("Dallas Tx", 36), nullptr},
        {"vs\r", 19, 19, "Sysop   ", "Change Privelege"},
        {"m\x18" "7\r", 16, 18, "7    ", "Change Default Msg Area"},
        {"K\x18" "12\r", 16, 37, "12   ", "Change Default File Area"},
        {"$5\r", 18, 16, "$7.00  ", "Set Credit (clear debit)"},
        {"d", 1, 0, StatusRow("Deleted"), "Deleted"},
    };
    for (const FieldStep& step : edits) {
        SCOPED_TRACE(std::string("keys ") + step.keys);
        Keys(&s, step.keys);
        // The width compared is that of the expected text, so the padding in entries such as
        // "Sysop   " also checks that the previous value was wiped.
        EXPECT_EQ(Cells(s, step.row, step.col, step.shown.size()), step.shown)
            << ScreenText(s.screen);
        if (step.status) {
            EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow(step.status));
        }
    }
    // The "$" command among the edits also cleared the debit, which stood at $1.50.
    EXPECT_EQ(Cells(s, 18, 32, 7), "$0.00  ");
    // The password echoes as asterisks while typed and never shows in the clear.
    Keys(&s, "psEcReT");
    // The prompt takes 10 cells, then come six asterisks for the six letters typed and four
    // blanks, which together make up the 20 cells read.
    EXPECT_EQ(Cells(s, 0, 0, 20), "Password: ******    ");
    Keys(&s, "\r");
    // The form shows eight asterisks for a six-letter password, so the display does not give away
    // its length. A caller with no password shows blanks, as the new record below does.
    EXPECT_EQ(Cells(s, 14, 18, 20), "********            ");
    EXPECT_EQ(ScreenText(s.screen).find("sEcReT"), std::string::npos);
    // Nothing reaches the file before the editor moves on.
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), original);

    // The clock is read on both sides of "+", the key that moves on and thereby saves record 3;
    // the stamp written into the file is later checked against these two times.
    time_t firstSaveFrom = time(nullptr);
    Keys(&s, "+");
    time_t firstSaveTo = time(nullptr);
    EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow("Next"));
    EXPECT_EQ(Cells(s, 10, 16, 5), "4    ");

    // Enter New: a blank caller numbered one past the last record.
    Keys(&s, "e");
    EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow("Enter New"));
    // The file still holds five records here; number 6 is where the new caller will go once saved.
    EXPECT_EQ(Cells(s, 10, 16, 5), "6    ");
    EXPECT_EQ(Cells(s, 13, 14, 36), std::string(36, ' '));
    EXPECT_EQ(Cells(s, 14, 18, 20), std::string(20, ' '));
    EXPECT_EQ(Cells(s, 11, 58, 20), std::string(20, ' '));
    EXPECT_EQ(Cells(s, 12, 22, 5), "0    ");
    // A new caller starts with both areas at 1, while the counters and money start at 0; the saved
    // record is checked for the same values at the end.
    EXPECT_EQ(Cells(s, 16, 18, 5), "1    ");
    EXPECT_EQ(Cells(s, 16, 37, 5), "1    ");
    EXPECT_EQ(Cells(s, 18, 16, 7), "$0.00  ");
    EXPECT_EQ(Cells(s, 18, 32, 7), "$0.00  ");
    EXPECT_EQ(Cells(s, 19, 19, 8), "Normal  ");
    // The first "n" is the command and the rest is the name. No Ctrl-X is needed because the field
    // is still empty.
    Keys(&s, "nnew caller\r");
    EXPECT_EQ(Cells(s, 13, 14, 36), Padded("New Caller", 36));
    time_t secondSaveFrom = time(nullptr);
    // Leaving the changed new record is what writes it, here by going to the beginning rather than
    // by "+".
    Keys(&s, "b");
    time_t secondSaveTo = time(nullptr);
    EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow("Beginning"));
    EXPECT_EQ(Cells(s, 13, 14, 36), Padded("Alice Able", 36));

    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    EXPECT_EQ(StrayControlByte(s.output), "");
    // Quit leaves the form above row 22 and the cursor at the start of row 22.
    EXPECT_EQ(ScreenRow(s.screen, 22), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(s.screen, 23), std::string(80, ' '));
    EXPECT_EQ(ScreenCursor(s.screen).row, 22);
    EXPECT_EQ(ScreenCursor(s.screen).col, 0);
    EXPECT_EQ(ScreenRow(s.screen, 20).substr(30, 13), " USER RECORD ");

    std::vector<UserRecord> after = ReadCallerFile(scratch.Path("user.bbs"));
    // These two checks must stop the test on failure, since after[2] and after[5] are indexed
    // below. The byte count would also show a partial record at the end of the file.
    ASSERT_EQ(ReadFileBytes(scratch.Path("user.bbs")).size(), 6 * RecordSize);
    ASSERT_EQ(after.size(), 6u);
    // Indexes 0, 1, 3 and 4 are records 1, 2, 4 and 5: they were displayed during the walk but not
    // changed, so a save that touched a neighbour would show here.
    for (int i : {0, 1, 3, 4}) EXPECT_EQ(Bytes(after[i]), Bytes(before[i])) << "record " << i + 1;

    // Record 3: the changed fields hold their normalised values...
    const UserRecord& changed = after[2];
    EXPECT_EQ(FIELD_TEXT(changed, Name), "John Smith");
    EXPECT_EQ(FIELD_TEXT(changed, City), "Dallas Tx");
    EXPECT_EQ(FIELD_TEXT(changed, Password), "Secret");
    EXPECT_EQ(SignedWord(changed.Privilege), Sysop);
    EXPECT_EQ(Word(changed.MsgArea), 7);
    EXPECT_EQ(Word(changed.FileArea), 12);
    // 200 from the start plus the 500 entered; the old debit of 150 was cleared, not subtracted.
    EXPECT_EQ(Word(changed.Credit), 700);
    EXPECT_EQ(Word(changed.Debit), 0);
    // The starting 0x0104 with the deleted bit, 1, added; the other bits must survive.
    EXPECT_EQ(Word(changed.Flags), 0x0105);
    // Saving a changed record puts the time of the save into FirstCalled even for an existing
    // caller, while LastCalled is left alone and is covered by the byte comparison below.
    ExpectStampedBetween(changed.FirstCalled, firstSaveFrom, firstSaveTo);
    // ...and every other byte is as it was.
    struct Span {
        size_t at, size;
    };
    // Lists the fields that the commands and the save may rewrite, at full width, so bytes behind
    // a shorter new text are not compared. A command added to the edits above needs its field
    // here, or the loop reports its bytes as damage.
    const Span edited[] = {
        {offsetof(UserRecord, Name), 36},        {offsetof(UserRecord, City), 36},
        {offsetof(UserRecord, FirstCalled), 20}, {offsetof(UserRecord, Password), 16},
        {offsetof(UserRecord, Privilege), 2},    {offsetof(UserRecord, MsgArea), 2},
        {offsetof(UserRecord, FileArea), 2},     {offsetof(UserRecord, Credit), 2},
        {offsetof(UserRecord, Debit), 2},        {offsetof(UserRecord, Flags), 2},
    };
    std::string was = Bytes(before[2]), now = Bytes(changed);
    for (size_t i = 0; i < RecordSize; ++i) {
        bool inEdited = false;
        for (const Span& span : edited)
            inEdited = inEdited || (i >= span.at && i < span.at + span.size);
        // What remains includes LastCalled, the call and transfer counters and the opaque fields,
        // which FilledCaller set to recognisable values for this purpose.
        if (!inEdited) {
            EXPECT_EQ(now[i], was[i]) << "byte " << i << " of record 3";
        }
    }

    // Record 6, the new caller, landed behind the last record.
    const UserRecord& added = after[5];
    EXPECT_EQ(FIELD_TEXT(added, Name), "New Caller");
    EXPECT_EQ(FIELD_TEXT(added, City), "");
    EXPECT_EQ(FIELD_TEXT(added, Password), "");
    // A new caller has not called yet, so LastCalled stays empty although the save stamps
    // FirstCalled.
    EXPECT_EQ(FIELD_TEXT(added, LastCalled), "");
    EXPECT_EQ(SignedWord(added.Privilege), Normal);
    EXPECT_EQ(Word(added.MsgArea), 1);
    EXPECT_EQ(Word(added.FileArea), 1);
    EXPECT_EQ(Word(added.TimesCalled), 0);
    EXPECT_EQ(Word(added.Credit), 0);
    EXPECT_EQ(Word(added.Debit), 0);
    EXPECT_EQ(Word(added.Flags), 0);
    ExpectStampedBetween(added.FirstCalled, secondSaveFrom, secondSaveTo);
}

// The keys go from record 1 to 2, to the end, back to 4, into a blank new caller and away from it,
// then quit. No step changes a field, so there must be neither a sixth record nor a fresh stamp in
// the file.
TEST(Session, QuitWithNothingChangedWritesNothing) {
    Scratch scratch;
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), FiveCallers()));
    const std::string original = FileImage(FiveCallers());
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    // An unchanged Enter New is discarded when the editor moves on.
    Keys(&s, "+z-e+Q");
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), original);
    EXPECT_EQ(ScreenCursor(s.screen).row, 22);
    EXPECT_EQ(ScreenCursor(s.screen).col, 0);
}

// Runs sysop with args in dir, standard error into err.txt there, so what
// the terminal shows came from standard output; the exit code.
int RunWithErrorsApart(PtySession* s, const std::string& dir, std::vector<std::string> args) {
    // With -c, the shell takes the first word after the script as $0 and the rest as "$@", so the
    // program and its arguments pass through with blanks intact. exec replaces the shell, so the
    // exit code is sysop's own. args is a copy, which leaves the caller's list unchanged.
    args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" 2>err.txt", SYSOP_BINARY});
    // A failed start is returned as kPtyTimedOut, so the caller's comparison of exit codes reports
    // it.
    if (!PtyStart(s, "/bin/sh", args, dir)) return kPtyTimedOut;
    return PtyWaitExit(s, 3000);
}

// The cases reach the refusal in different ways: two paths do not exist, one is a folder and one
// is a device that can be opened but is not accepted as a user file. They share exit code 1 and
// one message form ending in the reason.
TEST(Session, UserFileThatWillNotOpenIsReportedBeforeAnyScreen) {
    struct Case {
        const char* label;
        const char* path;
        const char* reason;
    } cases[] = {
        {"missing", "nobody.bbs", "No such file or directory"},
        {"a folder", "folder", "Is a directory"},
        {"a device", "/dev/null", "Operation not supported"},
        {"in a missing folder", "gone/user.bbs", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        ASSERT_EQ(mkdir(scratch.Path("folder").c_str(), 0755), 0);
        PtySession s;
        EXPECT_EQ(RunWithErrorsApart(&s, scratch.dir, {c.path}), 1);
        EXPECT_EQ(ReadFileBytes(scratch.Path("err.txt")),
                  std::string("sysop: Cant find ") + c.path + ": " + c.reason + "\n");
        // Standard error went to err.txt, so an empty terminal output means that not even the
        // switch to the alternate screen was sent.
        EXPECT_EQ(s.output, "") << "nothing drawn";
        ExpectCookedModes(s);
    }
    Scratch scratch;
    struct stat st;
    PtySession s;
    EXPECT_EQ(RunWithErrorsApart(&s, scratch.dir, {"nobody.bbs"}), 1);
    // stat has to fail here: opening a mistyped path must not leave an empty file behind.
    EXPECT_NE(stat(scratch.Path("nobody.bbs").c_str(), &st), 0) << "a missing file must not be made";
}

// An option is refused wherever it stands, also after a path or after --help, and the first
// unknown one is the one named. A lone "-" counts as an option too. The exit code is 2, apart from
// the 1 given for a file that won't open.
TEST(Session, UnknownOptionsAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* option;  // the one named
    } cases[] = {
        {{"-x", "user.bbs"}, "-x"},     {{"user.bbs", "-v"}, "-v"}, {{"--verbose"}, "--verbose"},
        {{"-"}, "-"},                   {{"--help", "-h"}, "-h"},   {{"-a", "-b"}, "-a"},
    };
    for (const Case& c : cases) {
        const std::string option = c.option;
        const std::vector<std::string>& args = c.args;
        SCOPED_TRACE(option);
        Scratch scratch;
        // A valid user.bbs lies ready under the default name, so an editor that ignored the bad
        // option would have a file to open and draw, and the empty output below would fail.
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), {FilledCaller(1, "Left Alone", "X")}));
        const std::string original = ReadFileBytes(scratch.Path("user.bbs"));
        PtySession s;
        EXPECT_EQ(RunWithErrorsApart(&s, scratch.dir, args), 2);
        EXPECT_EQ(ReadFileBytes(scratch.Path("err.txt")),
                  "sysop: unknown option " + option + "\nusage: sysop [--help] [--version] [--] [path]\n");
        EXPECT_EQ(s.output, "");
        EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), original);
    }
}

TEST(Session, HelpAndVersionGoToStandardOutput) {
    struct Case {
        const char* option;
        const char* expected;  // the start of what standard output holds
    };
    const Case cases[] = {{"--help", "usage: sysop"}, {"--version", "sysop "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Scratch scratch;
        PtySession s;
        // Standard error goes to a file, so what the terminal shows came from standard output.
        ASSERT_TRUE(PtyStart(&s, "/bin/sh",
                             {"-c", "exec \"$0\" \"$1\" 2>err.txt", SYSOP_BINARY, c.option},
                             scratch.dir));
        EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
        // Compares just the start of the output, so the version number and the rest of the usage
        // text can change without breaking the test.
        EXPECT_EQ(s.output.compare(0, strlen(c.expected), c.expected), 0) << s.output;
        // Screen drawing would need escape sequences, so the absence of an Esc byte shows that the
        // editor left before setting up its screen.
        EXPECT_EQ(s.output.find('\033'), std::string::npos) << "no screen drawing: " << s.output;
        EXPECT_EQ(ReadFileBytes(scratch.Path("err.txt")), "");
    }
}

// The path has to be right twice, once for reading and once for saving: the form must show the
// record from the named file, and the edit must end up in that same file.
TEST(Session, PathWithSlashAndHyphenIsOpenedWhole) {
    Scratch scratch;
    ASSERT_EQ(mkdir(scratch.Path("sub-dir").c_str(), 0755), 0);
    ASSERT_TRUE(WriteCallerFile(scratch.Path("sub-dir/my-board.bbs"),
                                {FilledCaller(1, "Right File", "Here, ST")}));
    // Decoys where a path cut at "-" or "/" would lead.
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), {FilledCaller(2, "Wrong Default", "X")}));
    // "sub" is what remains when the path is cut at its hyphen, and "sub-dir/my" when it is cut at
    // the last one; both hold valid records, so a wrong path shows a wrong name rather than an
    // open error.
    ASSERT_TRUE(WriteCallerFile(scratch.Path("sub"), {FilledCaller(3, "Wrong Sub", "X")}));
    ASSERT_TRUE(WriteCallerFile(scratch.Path("sub-dir/my"), {FilledCaller(4, "Wrong My", "X")}));

    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir, {"sub-dir/my-board.bbs"}));
    EXPECT_EQ(Cells(s, 13, 14, 36), Padded("Right File", 36)) << ScreenText(s.screen);
    // "q" straight after the edit also shows that quitting saves a changed record without a move
    // first.
    Keys(&s, "n\x18" "kept here\rq");
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    std::vector<UserRecord> saved = ReadCallerFile(scratch.Path("sub-dir/my-board.bbs"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(FIELD_TEXT(saved[0], Name), "Kept Here");
    EXPECT_EQ(FIELD_TEXT(ReadCallerFile(scratch.Path("user.bbs"))[0], Name), "Wrong Default");
}

// Of several paths the last one counts, and after "--" a word is a path even if it starts with a
// hyphen, so the second "--" names a file. Commas, plus signs and blanks are ordinary characters
// in a path.
TEST(Session, PathIsTheLastArgumentTakenWhole) {
    // Each case has a decoy where a path cut short, or the default, leads.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        const char* file;   // the file that must be edited
        const char* decoy;
    } cases[] = {
        {"the last of two", {"user.bbs", "sub/board.bbs"}, "sub/board.bbs", "user.bbs"},
        {"after --", {"--", "-v.bbs"}, "-v.bbs", "user.bbs"},
        {"-- after --", {"--", "--"}, "--", "user.bbs"},
        {"comma", {"a,b.bbs"}, "a,b.bbs", "a"},
        {"plus signs", {"c++"}, "c++", "c"},
        {"blank", {"my board/user.bbs"}, "my board/user.bbs", "my"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        // Both folders are made before the files because some cases write into them; cases that
        // don't use them are unaffected.
        ASSERT_EQ(mkdir(scratch.Path("sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(scratch.Path("my board").c_str(), 0755), 0);
        ASSERT_TRUE(WriteCallerFile(scratch.Path(c.file), {FilledCaller(1, "Right File", "Here, ST")}));
        ASSERT_TRUE(WriteCallerFile(scratch.Path(c.decoy), {FilledCaller(2, "Wrong File", "X")}));
        PtySession s;
        ASSERT_TRUE(StartOn(&s, scratch.dir, c.args));
        EXPECT_EQ(Cells(s, 13, 14, 36), Padded("Right File", 36)) << ScreenText(s.screen);
        Keys(&s, "n\x18" "kept here\rq");
        EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
        std::vector<UserRecord> saved = ReadCallerFile(scratch.Path(c.file));
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(FIELD_TEXT(saved[0], Name), "Kept Here");
        // Reading the decoy back shows that the save did not go there, which the right file's
        // contents alone would not prove.
        EXPECT_EQ(FIELD_TEXT(ReadCallerFile(scratch.Path(c.decoy))[0], Name), "Wrong File");
    }
}

}  // namespace
