// The commands that change the record on the form (name, city, password,
// privilege, areas, credit, delete): what each answer does to the buffer and
// to RecordDirty, and a session that edits every field and saves it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/editor.h"
#include "screen/help.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/harness/scratch_dir.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tests/support/status.h"
#include "tools/callerfile.h"
#include "userfile/record.h"

namespace {

UserRecord Sample() {
    UserRecord r = MakeCaller("Old Name", "Old Town", "05 Mar 84  09:07:03", Extra, 200);
    SetWord(r.Debit, 150);
    SetWord(r.MsgArea, 4);
    SetWord(r.FileArea, 5);
    SetWord(r.Flags, 0x0100);
    return r;
}

// Runs one command on the sample record with the answer typed.
struct Outcome {
    UserRecord record;
    bool dirty;
    std::vector<std::string> messages;
};

Outcome RunCommand(void (*command)(), const std::string& keys, const UserRecord& start = Sample()) {
    ResetConsole();
    InitTerminalGeometry();
    RecordBuffer = start;
    CurrentRecord = 1;
    RecordDirty = false;
    ScriptKeys(keys);
    if (!keys.empty() && keys.back() == '\033') ScriptPause();  // a lone Esc, not the end of input
    command();
    Outcome o{RecordBuffer, RecordDirty, StatusMessages()};
    EXPECT_EQ(KeysLeft(), 0u) << "the command left keys unread";
    return o;
}

void MsgArea() { ChangeArea(false); }
void FileArea() { ChangeArea(true); }

// The bytes outside the given field range are those of the sample.
void ExpectOnlyChanged(const UserRecord& after, size_t from, size_t size, const std::string& name) {
    UserRecord before = Sample();
    const unsigned char* a = (const unsigned char*)&after;
    const unsigned char* b = (const unsigned char*)&before;
    for (size_t i = 0; i < sizeof after; ++i) {
        if (i >= from && i < from + size) continue;
        if (a[i] != b[i]) {
            ADD_FAILURE() << name << ": byte " << i << " changed";
            return;
        }
    }
}

TEST(TextCommands, AnswersAndLimits) {
    struct Case {
        const char* name;
        void (*command)();
        std::string keys;
        std::string stored;
        std::vector<std::string> messages;
    } cases[] = {
        {"NameNormalised", ChangeName, "jOHN   sMITH\r", "John Smith", {}},
        {"NameLongest", ChangeName, std::string(35, 'a') + "\r", "A" + std::string(34, 'a'), {}},
        {"NameTooLong", ChangeName, std::string(36, 'a') + "\r\x12\b\r", "A" + std::string(34, 'a'),
         {"Too long"}},
        {"NameThreeWords", ChangeName, "a b c\rab\r", "Ab", {"0 to 2 words."}},
        {"NameEmpty", ChangeName, "\r", "", {}},
        {"CityTwoWords", ChangeCity, "Dallas, TX\r", "Dallas Tx", {}},
        {"CityThreeWords", ChangeCity, "fort worth tx\r", "Fort Worth Tx", {}},
        {"CityFourWords", ChangeCity, "san luis obispo, ca\rslo\r", "Slo", {"0 to 3 words."}},
        {"CityEmpty", ChangeCity, "\033", "", {}},
        {"PasswordCapitalised", ChangePassword, "sECRET\r", "Secret", {}},
        {"PasswordLongest", ChangePassword, std::string(15, 'Q') + "\r", "Q" + std::string(14, 'q'), {}},
        {"PasswordTooLong", ChangePassword, std::string(16, 'q') + "\rq\r", "Q", {"Too long"}},
        {"PasswordTwoWords", ChangePassword, "two words\rone\r", "One", {"0 to 1 words."}},
        {"PasswordEmpty", ChangePassword, "\r", "", {}},
        {"PasswordEndsAtSwitch", ChangePassword, "abc/def\r", "Abc", {}},
    };
    for (const Case& c : cases) {
        Outcome o = RunCommand(c.command, c.keys);
        const char* field = c.command == ChangeName   ? o.record.Name
                            : c.command == ChangeCity ? o.record.City
                                                      : o.record.Password;
        EXPECT_EQ(std::string(field), c.stored) << c.name;
        EXPECT_TRUE(o.dirty) << c.name;
        EXPECT_EQ(o.messages, c.messages) << c.name;
        size_t from = c.command == ChangeName   ? offsetof(UserRecord, Name)
                      : c.command == ChangeCity ? offsetof(UserRecord, City)
                                                : offsetof(UserRecord, Password);
        size_t size = c.command == ChangePassword ? 16 : 36;
        ExpectOnlyChanged(o.record, from, size, c.name);
    }
}

TEST(TextCommands, PasswordNeverEchoed) {
    ResetConsole();
    InitTerminalGeometry();
    RecordBuffer = Sample();
    ScriptKeys("hidden\r");
    ChangePassword();
    EXPECT_STREQ(RecordBuffer.Password, "Hidden");
    EXPECT_EQ(ConsoleOutput().find("hidden"), std::string::npos);
    EXPECT_NE(ConsoleOutput().find("Password: "), std::string::npos);
    EXPECT_NE(ConsoleOutput().find("******"), std::string::npos);
}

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
        EXPECT_EQ(SignedWord(o.record.Privilege), c.level) << c.keys;
        EXPECT_TRUE(o.dirty) << c.keys;
        EXPECT_EQ(o.messages, c.messages) << c.keys;
        ExpectOnlyChanged(o.record, offsetof(UserRecord, Privilege), 2, c.keys);
    }
}

TEST(AreaCommands, Answers) {
    struct Case {
        const char* keys;
        unsigned area;  // 0: unchanged
        std::vector<std::string> extra;  // messages after the command's own
    } cases[] = {
        {"7\r", 7, {}},
        {"0\r", 0, {}},
        {"abc\r", 0, {}},
        {"\r", 0, {}},
        {" 12\r", 0, {}},  // kept as typed, so it reads as no number
        {"12abc\r", 12, {}},
        {"65535\r", 65535, {}},
        {"70000\r", 65535, {}},
        {"12,5\r9\r", 9, {"0 to 1 words."}},
        {"12345678901\r3\r", 3, {"Too long"}},
    };
    struct Which {
        void (*command)();
        const char* message;
        size_t offset;
        unsigned before;
    } whichs[] = {
        {MsgArea, "Change Default Msg Area", offsetof(UserRecord, MsgArea), 4},
        {FileArea, "Change Default File Area", offsetof(UserRecord, FileArea), 5},
    };
    for (const Which& w : whichs) {
        for (const Case& c : cases) {
            Outcome o = RunCommand(w.command, c.keys);
            const Word16& field = *(const Word16*)((const char*)&o.record + w.offset);
            EXPECT_EQ(Word(field), c.area ? c.area : w.before) << w.message << " " << c.keys;
            EXPECT_EQ(o.dirty, c.area != 0) << w.message << " " << c.keys;
            std::vector<std::string> messages{w.message};
            messages.insert(messages.end(), c.extra.begin(), c.extra.end());
            EXPECT_EQ(o.messages, messages) << c.keys;
            ExpectOnlyChanged(o.record, w.offset, 2, c.keys);
        }
    }
}

TEST(CreditCommand, Answers) {
    struct Case {
        const char* name;
        int credit, debit;  // before
        std::string keys;
        int newCredit, newDebit;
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
        SetWord(start.Credit, uint16_t(c.credit));
        SetWord(start.Debit, uint16_t(c.debit));
        Outcome o = RunCommand(SetCredit, c.keys, start);
        EXPECT_EQ(SignedWord(o.record.Credit), c.newCredit) << c.name;
        EXPECT_EQ(SignedWord(o.record.Debit), c.newDebit) << c.name;
        EXPECT_EQ(o.dirty, c.dirty) << c.name;
        std::vector<std::string> messages{"Set Credit (clear debit)"};
        messages.insert(messages.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(o.messages, messages) << c.name;
    }
}

TEST(DeleteCommand, SetsOnlyItsBit) {
    struct Case {
        unsigned before, after;
    } cases[] = {{0, 1}, {0x0100, 0x0101}, {1, 1}, {0xFFFE, 0xFFFF}, {0xFFFF, 0xFFFF}};
    for (const Case& c : cases) {
        UserRecord start = Sample();
        SetWord(start.Flags, c.before);
        Outcome o = RunCommand(MarkDeleted, "", start);
        EXPECT_EQ(Word(o.record.Flags), c.after) << c.before;
        EXPECT_TRUE(o.dirty) << c.before;
        EXPECT_EQ(o.messages, std::vector<std::string>{"Deleted"}) << c.before;
        UserRecord expected = start;
        SetWord(expected.Flags, c.after);
        EXPECT_EQ(std::memcmp(&o.record, &expected, sizeof expected), 0) << c.before;
    }
}

// The input ending halfway through an answer changes nothing.
TEST(EditingCommands, EndOfInputChangesNothing) {
    void (*commands[])() = {ChangeName, ChangeCity, ChangePassword, ChangePrivilege, MsgArea,
                            FileArea,   SetCredit};
    for (void (*command)() : commands) {
        ResetConsole();
        InitTerminalGeometry();
        RecordBuffer = Sample();
        RecordDirty = false;
        ScriptKeys("9");
        command();
        EXPECT_FALSE(RecordDirty);
        UserRecord sample = Sample();
        EXPECT_EQ(std::memcmp(&RecordBuffer, &sample, sizeof RecordBuffer), 0);
    }
    ResetConsole();
}

// One session edits every field of record 2 and moves on: the file holds
// the new values and the save's stamp, and nothing else differs.
TEST(EditingSession, EveryFieldReachesTheFile) {
    ResetConsole();
    SetFixedClock({2026, 12, 22, 10, 30, 0});
    std::string dir = MakeScratchDir();
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/user.bbs";
    std::vector<UserRecord> records = {Sample(), Sample(), Sample()};
    SET_TEXT(records[1], Name, "Second Caller");
    ASSERT_TRUE(WriteCallerFile(path, records));

    ScriptKeys("+");
    ScriptKeys("nann  LEE\r");
    ScriptKeys("cboston, ma\r");
    ScriptKeys("pzebra\r");
    ScriptKeys("vs\r");
    ScriptKeys("m12\r");
    ScriptKeys("k34\r");
    ScriptKeys("$=10\r");
    ScriptKeys("d");
    ScriptKeys("+");
    ScriptKeys("q");
    EXPECT_EQ(RunEditor(path), 0);

    std::vector<UserRecord> after = ReadCallerFile(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(std::memcmp(&after[0], &records[0], RecordSize), 0);
    EXPECT_EQ(std::memcmp(&after[2], &records[2], RecordSize), 0);
    UserRecord expected = records[1];
    SET_TEXT(expected, Name, "Ann Lee");
    std::memcpy(expected.Name + 8, records[1].Name + 8, sizeof expected.Name - 8);
    SET_TEXT(expected, City, "Boston Ma");
    std::memcpy(expected.City + 10, records[1].City + 10, sizeof expected.City - 10);
    SET_TEXT(expected, Password, "Zebra");
    std::memcpy(expected.Password + 6, records[1].Password + 6, sizeof expected.Password - 6);
    std::memcpy(expected.FirstCalled, "22 Dec 26  10:30:00", 20);
    SetWord(expected.Privilege, uint16_t(Sysop));
    SetWord(expected.MsgArea, 12);
    SetWord(expected.FileArea, 34);
    SetWord(expected.Credit, 1000);
    SetWord(expected.Debit, 0);
    SetWord(expected.Flags, 0x0101);
    const unsigned char* a = (const unsigned char*)&after[1];
    const unsigned char* e = (const unsigned char*)&expected;
    for (size_t i = 0; i < RecordSize; ++i) EXPECT_EQ(a[i], e[i]) << "byte " << i;
    EXPECT_EQ(CurrentRecord, 3);
    RemoveTree(dir);
    ResetConsole();
}

}  // namespace
