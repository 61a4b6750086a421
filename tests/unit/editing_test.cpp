// The commands that change the record on the form (name, city, password,
// privilege, areas, credit, delete): what each answer does to the record
// and whether it then counts as changed, the rules every answer shares
// (it starts from the value, Enter keeps it, Esc cancels), and a session
// that edits every field and saves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/editor.h"
#include "input/field.h"
#include "screen/help.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tests/support/status.h"
#include "tools/callerfile.h"
#include "userfile/record.h"

namespace {

// Values are non-zero and the areas, credit and debit all differ, so a command that writes into a
// neighbouring field shows up in a byte compare. Flags holds a bit other than the delete bit, so
// its loss would be seen too. Several tables below count on these numbers, such as 42 for area 4
// with a 2 typed behind it.
UserRecord Sample() {
    UserRecord r = MakeCaller("Old Name", "Old Town", "05 Mar 84  09:07:03", Extra, 200);
    SetWord(r.Debit, 150);
    SetWord(r.MsgArea, 4);
    SetWord(r.FileArea, 5);
    SetWord(r.Flags, 0x0100);
    return r;
}

typedef void (*Command)(FormState*);

// Runs one command on the sample record, as read from no file, with the
// answer typed.
struct Outcome {
    // A copy, since the form itself ends with the run.
    UserRecord record;
    // Found by comparing bytes with the record as read, so an edit that ends in the same bytes
    // counts as no change.
    bool changed;
    std::vector<std::string> messages;
    std::string prompt;  // row 0 of the screen as the first key came
    // Stays -1, with an empty prompt, when the command read no key.
    int cursor;          // its column then
};

// Console output, key waits and messages are shared by the whole test program, so each run begins
// by resetting them. The keys are scripted before the command starts, and the results are gathered
// from the form and from what the console recorded.
Outcome RunCommand(Command command, const std::string& keys, const UserRecord& start = Sample()) {
    ResetConsole();
    InitTerminalGeometry();
    FormState form;
    TakeRecord(&form, 1, start, true);
    ScriptKeys(keys);
    // The test for an empty script comes first because back() on an empty string is undefined.
    if (!keys.empty() && keys.back() == '\033') ScriptPause();  // a lone Esc, not the end of input
    command(&form);
    Outcome o{form.Record, RecordChanged(form), StatusMessages(), "", -1};
    // A command that takes its answer too early, or does not ask again after a refusal, leaves
    // part of the script behind and fails here.
    EXPECT_EQ(KeysLeft(), 0u) << "the command left keys unread";
    // The screen at the first wait for a key: the prompt and what the
    // answer starts as.
    if (!KeyWaits().empty()) {
        TermScreen* screen = NewScreen();
        // The output by now runs to the end of the command. Cutting it at the byte count noted at
        // the first wait replays the screen as it was before any key was echoed.
        FeedScreen(screen, ConsoleOutput().substr(0, KeyWaits()[0].Bytes));
        o.prompt = ScreenRow(screen, 0);
        o.cursor = ScreenCursor(screen).col;
        FreeScreen(screen);
    }
    return o;
}

// Being a plain pointer, it needs a std::string on the other side of a plus; two literals would
// not add up.
const char* const Cut = "\x18";  // Ctrl-X: the answer's start erased

// Text already as wide as asked comes back as it is; without the test the unsigned subtraction
// would wrap to a huge count.
std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// The bytes outside the given field range are those of the sample.
void ExpectOnlyChanged(const UserRecord& after, size_t from, size_t size, const std::string& name) {
    // The comparison is with a fresh sample, so this fits only runs that started from Sample()
    // unaltered.
    UserRecord before = Sample();
    // Seen as raw bytes, so what lies behind a text's closing zero is compared as well.
    const unsigned char* a = (const unsigned char*)&after;
    const unsigned char* b = (const unsigned char*)&before;
    for (size_t i = 0; i < sizeof after; ++i) {
        // The range is half open: with from 10 and size 2, bytes 10 and 11 are skipped and byte 12
        // is compared.
        if (i >= from && i < from + size) continue;
        if (a[i] != b[i]) {
            ADD_FAILURE() << name << ": byte " << i << " changed";
            // One report is enough; a wrongly written text field would otherwise fail once for
            // every byte.
            return;
        }
    }
}

// A refused answer is asked for again from an empty start, so "a b c" and then "ab" stores "Ab".
// In NameTooLong 36 letters are refused, Ctrl-R brings them back, one backspace leaves 35 and
// Enter stores those: the 36 byte field holds 35 characters and a zero. Blanks and commas both
// part words, and each word is stored with a capital and small letters.
TEST(TextCommands, AnswersAndLimits) {
    struct Case {
        const char* name;
        Command command;
        std::string keys;
        std::string stored;
        std::vector<std::string> messages;
    } cases[] = {
        {"NameNormalised", ChangeName, Cut + std::string("jOHN   sMITH\r"), "John Smith", {}},
        {"NameLongest", ChangeName, Cut + std::string(35, 'a') + "\r", "A" + std::string(34, 'a'), {}},
        {"NameTooLong", ChangeName, Cut + std::string(36, 'a') + "\r\x12\b\r",
         "A" + std::string(34, 'a'), {"Too long"}},
        {"NameThreeWords", ChangeName, Cut + std::string("a b c\rab\r"), "Ab", {"0 to 2 words."}},
        {"NameEmpty", ChangeName, Cut + std::string("\r"), "", {}},
        {"NameEdited", ChangeName, "\b\b\b\bLADY\r", "Old Lady", {}},
        {"NameAppended", ChangeName, "s\r", "Old Names", {}},
        {"CityTwoWords", ChangeCity, Cut + std::string("Dallas, TX\r"), "Dallas Tx", {}},
        {"CityThreeWords", ChangeCity, Cut + std::string("fort worth tx\r"), "Fort Worth Tx", {}},
        {"CityFourWords", ChangeCity, Cut + std::string("san luis obispo, ca\rslo\r"), "Slo",
         {"0 to 3 words."}},
        {"CityEmpty", ChangeCity, Cut + std::string("\r"), "", {}},
        {"PasswordCapitalised", ChangePassword, "zEBRA\r", "Zebra", {}},
        {"PasswordLongest", ChangePassword, std::string(15, 'Q') + "\r", "Q" + std::string(14, 'q'), {}},
        {"PasswordTooLong", ChangePassword, std::string(16, 'q') + "\rq\r", "Q", {"Too long"}},
        {"PasswordTwoWords", ChangePassword, "two words\rone\r", "One", {"0 to 1 words."}},
        {"PasswordEndsAtSwitch", ChangePassword, "abc/def\r", "Abc", {}},
    };
    for (const Case& c : cases) {
        Outcome o = RunCommand(c.command, c.keys);
        // Whatever is not the name or city command is taken for the password here and in the two
        // choices below, so a row with a further command needs its own branch in all three.
        const char* field = c.command == ChangeName   ? o.record.Name
                            : c.command == ChangeCity ? o.record.City
                                                      : o.record.Password;
        EXPECT_EQ(std::string(field), c.stored) << c.name;
        // Holds for the whole table, so a row whose answer gives back the sample's own value
        // belongs in the next test instead.
        EXPECT_TRUE(o.changed) << c.name;
        EXPECT_EQ(o.messages, c.messages) << c.name;
        size_t from = c.command == ChangeName   ? offsetof(UserRecord, Name)
                      : c.command == ChangeCity ? offsetof(UserRecord, City)
                                                : offsetof(UserRecord, Password);
        size_t size = c.command == ChangePassword ? 16 : 36;
        ExpectOnlyChanged(o.record, from, size, c.name);
    }
}

// Every answer: it starts as the field's value, or empty where it has no
// value to show, with the cursor behind it; Enter on it as it stands
// keeps the record, and Esc gives the command up whatever was typed.
TEST(Answers, StartFromTheValueEnterKeepsEscCancels) {
    // The blank at the end counts: the cursor is expected right behind the shown text.
    const std::string level = "Privelege (Twit, Disgrace, Normal, Priveleged, Extra, Sysop): ";
    // In the keys, a literal is split after \x18 where the next character is a hex digit, as in
    // "\x18" "bob"; unsplit, the b would be read as part of the escape.
    struct Case {
        const char* name;
        Command command;
        std::string keys;
        std::string shown;  // row 0 when the first key is read
        std::vector<std::string> messages;
    } cases[] = {
        {"NameEnter", ChangeName, "\r", "Name: Old Name", {}},
        {"NameEsc", ChangeName, "\033", "Name: Old Name", {"Cancelled"}},
        {"NameRetypedEsc", ChangeName, "\x18" "bob\033", "Name: Old Name", {"Cancelled"}},
        {"NameErasedAndRecalled", ChangeName, "\x18\x12\r", "Name: Old Name", {}},
        {"NameRetypedSame", ChangeName, "\x18old  NAME\r", "Name: Old Name", {}},
        {"CityEnter", ChangeCity, "\r", "City, ST: Old Town", {}},
        {"CityEsc", ChangeCity, "\bn\033", "City, ST: Old Town", {"Cancelled"}},
        {"PasswordEnter", ChangePassword, "\r", "Password: ", {"Password unchanged"}},
        {"PasswordEsc", ChangePassword, "new\033", "Password: ", {"Cancelled"}},
        {"PasswordSame", ChangePassword, "secret\r", "Password: ", {}},
        {"PrivilegeEnter", ChangePrivilege, "\r", level, {"Change Privelege"}},
        {"PrivilegeSameLetter", ChangePrivilege, "e\r", level, {"Change Privelege"}},
        {"PrivilegeEsc", ChangePrivilege, "s\033", level, {"Change Privelege", "Cancelled"}},
        {"MsgAreaEnter", ChangeMsgArea, "\r", "Enter Area Number 1 - N: 4", {"Change Default Msg Area"}},
        {"MsgAreaSame", ChangeMsgArea, "\b4\r", "Enter Area Number 1 - N: 4", {"Change Default Msg Area"}},
        {"MsgAreaEsc", ChangeMsgArea, "\x18" "7\033", "Enter Area Number 1 - N: 4",
         {"Change Default Msg Area", "Cancelled"}},
        {"FileAreaEnter", ChangeFileArea, "\r", "Enter Area Number 1 - N: 5", {"Change Default File Area"}},
        {"FileAreaEsc", ChangeFileArea, "\033", "Enter Area Number 1 - N: 5",
         {"Change Default File Area", "Cancelled"}},
        {"CreditEsc", SetCredit, "=5\033", "Enter add'tl credit (dollars): ",
         {"Set Credit (clear debit)", "Cancelled"}},
        {"PickEsc", PickCommand, "2\033", "Enter Record Number 1 - N: ",
         {"Position to Record Number", "Cancelled"}},
        {"FindEsc", FindCommand, "bob\033", "Who to look for: ", {"Find Someone", "Cancelled"}},
        {"MarkOldEsc", MarkOldCommand, "30\033", "Delete Users how many days old: ",
         {"Mark Old Users as Deleted", "Cancelled"}},
    };
    UserRecord sample = Sample();
    // PasswordSame types "secret", which is capitalised to these very bytes and so must count as
    // no change.
    SET_TEXT(sample, Password, "Secret");
    for (const Case& c : cases) {
        // The buffer outlives a command and find offers its text as the starting answer; FindEsc
        // expects an empty one.
        AnswerBuffer[0] = 0;
        Outcome o = RunCommand(c.command, c.keys, sample);
        // Padding to the full row also catches anything left over behind the prompt.
        EXPECT_EQ(o.prompt, Padded(c.shown, 80)) << c.name;
        // Columns count from 0, so the length is the column behind the text: "Name: Old Name" has
        // 14 characters and the cursor stands in column 14. This also checks the blank after
        // "Password:", which the padded row cannot show.
        EXPECT_EQ(o.cursor, int(c.shown.size())) << c.name;
        EXPECT_EQ(o.messages, c.messages) << c.name;
        EXPECT_FALSE(o.changed) << c.name;
        // The changed flag compares the form with its own copy of the record as read; this
        // compares with the test's copy, so altering both of the form's copies would still be
        // caught.
        EXPECT_EQ(std::memcmp(&o.record, &sample, sizeof sample), 0) << c.name;
    }
    // Esc leaves the last search text for the next find.
    std::strcpy(AnswerBuffer, "smith");
    RunCommand(FindCommand, "\x18jones\033");
    EXPECT_STREQ(AnswerBuffer, "smith");
    // Cleared so that a later test does not start its search from this text.
    AnswerBuffer[0] = 0;
}

// A change taken back by hand is no change: the bytes are as read, the
// form shows no CHANGED, and quit writes nothing.
TEST(Answers, AChangeUndoneIsNoChange) {
    // Here the keys go to the whole editor, so each answer follows its command's key.
    // LongerNameAndBack matters because "Bobby Longname" overwrites bytes behind the end of "Old
    // Name", and those must come back as well for the record to equal the one read.
    struct Case {
        const char* name;
        std::string keys;
    } cases[] = {
        {"DeleteThenUndelete", "du"},
        {"PrivilegeSameLetter", "ve\r"},
        {"PrivilegeAndBack", "vs\rve\r"},
        {"NameRetypedSame", "n\x18old  NAME\r"},
        {"NameAndBack", "n\x18" "bob\rn\x18old name\r"},
        {"LongerNameAndBack", "n\x18" "bobby longname\rn\x18old name\r"},
        {"AreaRetypedSame", "m\b4\r"},
        {"CityAndBack", "c\x18" "elsewhere\rc\x18old town\r"},
    };
    std::string dir = MakeScratchDir();
    // With no directory the path would become "/user.bbs" in the root, so the test stops here.
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/user.bbs";
    for (const Case& c : cases) {
        // Each row needs its own output and key waits, as the last wait is looked up below.
        ResetConsole();
        ASSERT_TRUE(WriteCallerFile(path, {Sample(), Sample()}));
        const std::string original = ReadFileBytes(path);
        // Each command on its own, so none is typed ahead of the one before.
        for (char key : c.keys) ScriptKeys(std::string(1, key));
        ScriptKeys("q");
        EXPECT_EQ(RunEditor(path), 0) << c.name;
        EXPECT_EQ(ReadFileBytes(path), original) << c.name;
        std::vector<std::string> messages = StatusMessages();
        // Equal file bytes alone would not show that no save was begun.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "Saving First"), 0) << c.name;
        // The form as it stood when Q was read.
        TermScreen* screen = NewScreen();
        // The q is the last key scripted, so the last wait is the one it answered.
        FeedScreen(screen, ConsoleOutput().substr(0, KeyWaits().back().Bytes));
        EXPECT_EQ(ScreenRow(screen, 10).substr(53, 7), "       ") << c.name;
        // The ninth column must be blank, or part of a longer name was left on the form.
        EXPECT_EQ(ScreenRow(screen, 13).substr(14, 9), "Old Name ") << c.name;
        FreeScreen(screen);
    }
    RemoveTree(dir);
    ResetConsole();
}

// The raw output is searched, not the screen, because a password sent and then overwritten would
// be gone from the screen but still have been shown.
TEST(TextCommands, PasswordNeverEchoed) {
    ResetConsole();
    InitTerminalGeometry();
    FormState form;
    TakeRecord(&form, 1, Sample(), true);
    ScriptKeys("hidden\r");
    ChangePassword(&form);
    EXPECT_STREQ(form.Record.Password, "Hidden");
    EXPECT_EQ(ConsoleOutput().find("Secret"), std::string::npos);
    EXPECT_EQ(ConsoleOutput().find("hidden"), std::string::npos);
    EXPECT_NE(ConsoleOutput().find("Password: "), std::string::npos);
    // One star for each of the six letters typed.
    EXPECT_NE(ConsoleOutput().find("******"), std::string::npos);
}

// The answer is a single letter in either case: "sy" is refused as too long and the t that follows
// is taken. A letter or digit that names no level keeps the old one without a further message.
TEST(PrivilegeCommand, Answers) {
    struct Case {
        const char* keys;
        int level;
        std::vector<std::string> messages;
    } cases[] = {
        {"t\r", Twit, {"Change Privelege"}},
        {"D\r", Disgrace, {"Change Privelege"}},
        {"n\r", Normal, {"Change Privelege"}},
        {"p\r", Priveleged, {"Change Privelege"}},
        {"E\r", Extra, {"Change Privelege"}},
        {"s\r", Sysop, {"Change Privelege"}},
        {"S\r", Sysop, {"Change Privelege"}},
        {"x\r", Extra, {"Change Privelege"}},  // unknown: unchanged
        {"\r", Extra, {"Change Privelege"}},
        {"5\r", Extra, {"Change Privelege"}},
        {"sy\rt\r", Twit, {"Change Privelege", "Too long"}},
    };
    UserRecord start = Sample();
    for (const Case& c : cases) {
        Outcome o = RunCommand(ChangePrivilege, c.keys, start);
        // Read as signed because a level can be below zero; the form shows code -2 as Twit.
        EXPECT_EQ(SignedWord(o.record.Privilege), c.level) << c.keys;
        // The sample is already at Extra, so "E" is a valid answer and still no change.
        EXPECT_EQ(o.changed, c.level != Extra) << c.keys;
        EXPECT_EQ(o.messages, c.messages) << c.keys;
        ExpectOnlyChanged(o.record, offsetof(UserRecord, Privilege), 2, c.keys);
    }
}

// Zero and answers that do not start with a digit keep the area, digits count up to the first
// other character, and 70000 is held to 65535, the most a 16-bit word can store. After a refusal
// the answer starts empty, so "12,5" and then "9" gives 9 and not 49.
TEST(AreaCommands, Answers) {
    struct Case {
        const char* keys;
        unsigned area;  // 0: unchanged
        std::vector<std::string> extra;  // messages after the command's own
        bool typedOn;   // the digit of area goes behind the area's own digit
    } cases[] = {
        {"\x18" "7\r", 7, {}, false},
        {"\x18" "0\r", 0, {}, false},
        {"\x18" "abc\r", 0, {}, false},
        {"\x18\r", 0, {}, false},
        {"\x18 12\r", 0, {}, false},  // kept as typed, so it reads as no number
        {"\x18" "12abc\r", 12, {}, false},
        {"\x18" "65535\r", 65535, {}, false},
        {"\x18" "70000\r", 65535, {}, false},
        {"\x18" "12,5\r9\r", 9, {"0 to 1 words."}, false},
        {"\x18" "12345678901\r3\r", 3, {"Too long"}, false},
        {"2\r", 2, {}, true},  // 42 and 52
    };
    struct Which {
        Command command;
        const char* message;
        size_t offset;
        // Must match the areas set in Sample().
        unsigned before;
    } whichs[] = {
        {ChangeMsgArea, "Change Default Msg Area", offsetof(UserRecord, MsgArea), 4},
        {ChangeFileArea, "Change Default File Area", offsetof(UserRecord, FileArea), 5},
    };
    for (const Which& w : whichs) {
        for (const Case& c : cases) {
            Outcome o = RunCommand(w.command, c.keys);
            const Word16& field = *(const Word16*)((const char*)&o.record + w.offset);
            // With the 2 typed on, 4 * 10 + 2 gives 42 and 5 * 10 + 2 gives 52. Otherwise the
            // row's own area is expected, or the old one where the row says 0.
            unsigned area = c.typedOn ? w.before * 10 + c.area : c.area ? c.area : w.before;
            EXPECT_EQ(Word(field), area) << w.message << " " << c.keys;
            EXPECT_EQ(o.changed, area != w.before) << w.message << " " << c.keys;
            std::vector<std::string> messages{w.message};
            messages.insert(messages.end(), c.extra.begin(), c.extra.end());
            EXPECT_EQ(o.messages, messages) << c.keys;
            ExpectOnlyChanged(o.record, w.offset, 2, c.keys);
        }
    }
}

// Answers are whole dollars and the record holds cents in a signed 16-bit word, at most 32767. So
// 5 on 200 gives 700, "12.50" adds 1200 for 1400, 327 fits as 32700, and 328 would be 32800 and is
// refused. A leading equals sign drops the old credit first, which is why 327 fits over 32000. A
// refusal for size leaves the debit standing too.
TEST(CreditCommand, Answers) {
    struct Case {
        const char* name;
        int credit, debit;  // before
        std::string keys;
        int newCredit, newDebit;
        // True even where the credit stays at 200, because clearing the debit is itself a change.
        bool dirty;
        std::vector<std::string> extra;
    } cases[] = {
        {"AddsDollars", 200, 150, "5\r", 700, 0, true, {}},
        {"EqualsSets", 200, 150, "=5\r", 500, 0, true, {}},
        {"EqualsAloneClears", 200, 150, "=\r", 0, 0, true, {}},
        {"EmptyClearsDebitOnly", 200, 150, "\r", 200, 0, true, {}},
        {"StopsAtPoint", 200, 150, "12.50\r", 1400, 0, true, {}},
        {"LettersAddNothing", 200, 150, "abc\r", 200, 0, true, {}},
        {"UpToTheLimit", 0, 150, "327\r", 32700, 0, true, {}},
        {"SetToTheLimit", 32000, 0, "=327\r", 32700, 0, true, {}},
        {"PastTheLimit", 0, 150, "328\r", 0, 150, false, {"Credit too large"}},
        {"SumPastTheLimit", 32700, 150, "1\r", 32700, 150, false, {"Credit too large"}},
        {"HugeAnswer", 0, 150, "99999\r", 0, 150, false, {"Credit too large"}},
        {"FromNegative", -500, 150, "3\r", -200, 0, true, {}},
        {"NegativeDebitCleared", 0, -32768, "\r", 0, 0, true, {}},
        {"TwoWords", 200, 150, "1 2\r1\r", 300, 0, true, {"0 to 1 words."}},
    };
    for (const Case& c : cases) {
        UserRecord start = Sample();
        // The cast keeps the bit pattern of a negative amount: -500 is stored as 65036 and
        // SignedWord reads it back as -500.
        SetWord(start.Credit, uint16_t(c.credit));
        SetWord(start.Debit, uint16_t(c.debit));
        Outcome o = RunCommand(SetCredit, c.keys, start);
        EXPECT_EQ(SignedWord(o.record.Credit), c.newCredit) << c.name;
        EXPECT_EQ(SignedWord(o.record.Debit), c.newDebit) << c.name;
        EXPECT_EQ(o.changed, c.dirty) << c.name;
        std::vector<std::string> messages{"Set Credit (clear debit)"};
        messages.insert(messages.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(o.messages, messages) << c.name;
    }
}

// The result is the old flags with bit 0 set and the others kept. On a record already marked
// nothing changes, yet the message still appears.
TEST(DeleteCommand, SetsOnlyItsBit) {
    struct Case {
        unsigned before, after;
    } cases[] = {{0, 1}, {0x0100, 0x0101}, {1, 1}, {0xFFFE, 0xFFFF}, {0xFFFF, 0xFFFF}};
    for (const Case& c : cases) {
        UserRecord start = Sample();
        SetWord(start.Flags, c.before);
        // No keys, since the command acts at once without asking.
        Outcome o = RunCommand(MarkDeleted, "", start);
        EXPECT_EQ(Word(o.record.Flags), c.after) << c.before;
        EXPECT_EQ(o.changed, c.after != c.before) << c.before;
        EXPECT_EQ(o.messages, std::vector<std::string>{"Deleted"}) << c.before;
        UserRecord expected = start;
        SetWord(expected.Flags, c.after);
        EXPECT_EQ(std::memcmp(&o.record, &expected, sizeof expected), 0) << c.before;
    }
}

// The input ending halfway through an answer changes nothing.
TEST(EditingCommands, EndOfInputChangesNothing) {
    Command commands[] = {ChangeName,    ChangeCity,     ChangePassword, ChangePrivilege,
                          ChangeMsgArea, ChangeFileArea, SetCredit};
    for (Command command : commands) {
        ResetConsole();
        InitTerminalGeometry();
        FormState form;
        TakeRecord(&form, 1, Sample(), true);
        // There is neither Enter nor a pause behind the 9, so the input runs out in the middle of
        // the answer. Were that taken for Enter, the name would become "Old Name9", the message
        // area 49 and the credit 1100.
        ScriptKeys("9");
        command(&form);
        EXPECT_FALSE(RecordChanged(form));
        UserRecord sample = Sample();
        EXPECT_EQ(std::memcmp(&form.Record, &sample, sizeof sample), 0);
    }
    ResetConsole();
}

// One session edits every field of record 2 and moves on: the file holds
// the new values and the save's stamp, and nothing else differs.
TEST(EditingSession, EveryFieldReachesTheFile) {
    ResetConsole();
    // Fixed so that the stamp written by the save can be compared exactly.
    SetFixedClock({2026, 12, 22, 10, 30, 0});
    std::string dir = MakeScratchDir();
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/user.bbs";
    std::vector<UserRecord> records = {Sample(), Sample(), Sample()};
    SET_TEXT(records[1], Name, "Second Caller");
    ASSERT_TRUE(WriteCallerFile(path, records));

    // The editor opens on record 1; this moves it to record 2, leaving a neighbour on each side to
    // show a write at the wrong place.
    ScriptKeys("+");
    ScriptKeys("n\x18" "ann  LEE\r");
    ScriptKeys("c\x18" "boston, ma\r");
    ScriptKeys("pzebra\r");
    ScriptKeys("vs\r");
    ScriptKeys("m\x18" "12\r");
    ScriptKeys("k\x18" "34\r");
    ScriptKeys("$=10\r");
    ScriptKeys("d");
    // No save is asked for by key: leaving the changed record for record 3 has to bring it about.
    ScriptKeys("+");
    ScriptKeys("q");
    FormState form;
    EXPECT_EQ(RunEditor(path, "", &form), 0);

    std::vector<UserRecord> after = ReadCallerFile(path);
    // The records are indexed next, so a file of another length must end the test.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(std::memcmp(&after[0], &records[0], RecordSize), 0);
    EXPECT_EQ(std::memcmp(&after[2], &records[2], RecordSize), 0);
    UserRecord expected = records[1];
    SET_TEXT(expected, Name, "Ann Lee");
    // The bytes behind the new text's closing zero must be those of the record as read. "Ann Lee"
    // takes 7 bytes and its zero one more, so they are put back from byte 8 on; the city and
    // password below follow the same rule from 10 and 6.
    std::memcpy(expected.Name + 8, records[1].Name + 8, sizeof expected.Name - 8);
    SET_TEXT(expected, City, "Boston Ma");
    std::memcpy(expected.City + 10, records[1].City + 10, sizeof expected.City - 10);
    SET_TEXT(expected, Password, "Zebra");
    std::memcpy(expected.Password + 6, records[1].Password + 6, sizeof expected.Password - 6);
    // The save puts its stamp in this field: 19 characters and the closing zero.
    std::memcpy(expected.FirstCalled, "22 Dec 26  10:30:00", 20);
    SetWord(expected.Privilege, uint16_t(Sysop));
    SetWord(expected.MsgArea, 12);
    SetWord(expected.FileArea, 34);
    // Ten dollars in cents; the equals sign dropped the sample's 200 first.
    SetWord(expected.Credit, 1000);
    SetWord(expected.Debit, 0);
    // The delete bit joins the sample's 0x0100, which has to survive the save.
    SetWord(expected.Flags, 0x0101);
    const unsigned char* a = (const unsigned char*)&after[1];
    const unsigned char* e = (const unsigned char*)&expected;
    // Compared byte by byte, unlike the neighbours above, so that a failure names the offset.
    for (size_t i = 0; i < RecordSize; ++i) EXPECT_EQ(a[i], e[i]) << "byte " << i;
    // The editor ended on the record it moved to after the edits.
    EXPECT_EQ(form.Number, 3);
    RemoveTree(dir);
    ResetConsole();
}

}  // namespace
