// The command line, ReadNumber, the dispatcher's key table, and the moving
// commands and quit run on real caller files: the status line, the record
// shown, and the bytes of the file afterwards, including failed saves.
#include <gtest/gtest.h>

#include <signal.h>
#include <cerrno>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/editor.h"
#include "input/scan.h"
#include "screen/help.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tests/support/status.h"
#include "tests/support/testfiles.h"
#include "tools/callerfile.h"
#include "userfile/record.h"

namespace {

const char* const Banner = "Zarn's Sysop Utility 10 July 84";
const char* const SaveStamp = "22 Dec 26  10:30:00";  // the fixed clock

std::vector<std::string> AfterBanner(std::vector<std::string> messages) {
    messages.insert(messages.begin(), Banner);
    return messages;
}

// Callers whose bytes are all meaningful, so any stray write shows.
std::vector<UserRecord> Callers(int count) {
    std::vector<UserRecord> records;
    for (int i = 1; i <= count; ++i) {
        std::string name = "Caller " + std::to_string(i);
        UserRecord r = MakeCaller(name.c_str(), "Town", "05 Mar 84  09:07:03");
        SET_TEXT(r, FirstCalled, "01 Jan 84  12:00:00");
        for (size_t b = 0; b < sizeof r.OpaqueText; ++b) r.OpaqueText[b] = (unsigned char)(i * 7 + b);
        SetWord(r.OpaqueWordG, 1000u + unsigned(i));
        SetWord(r.TimesCalled, unsigned(i));
        records.push_back(r);
    }
    return records;
}

class EditorFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        SetFixedClock({2026, 12, 22, 10, 30, 0});
        dir = scratch.dir;
        ASSERT_FALSE(dir.empty());
        path = dir + "/user.bbs";
    }
    void TearDown() override {
        if (form.File >= 0) FileClose(form.File);
        form.File = -1;
        CloseHelpFile();
        ResetConsole();
    }
    void Write(const std::vector<UserRecord>& records) {
        ASSERT_TRUE(WriteCallerFile(path, records));
        original = ReadFileBytes(path);
    }
    int Run(const std::string& keys) {
        ScriptKeys(keys);
        return RunEditor(path, "", &form);
    }
    // The screen after everything written so far.
    std::string Row(int row) {
        TermScreen* screen = NewScreen();
        FeedScreen(screen, ConsoleOutput());
        std::string text = ScreenRow(screen, row);
        FreeScreen(screen);
        return text;
    }
    Scratch scratch;
    std::string dir, path, original;
    FormState form;
};

TEST(CommandLine, Paths) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string path;
    } cases[] = {
        {"NoArguments", {}, "user.bbs"},
        {"DosPath", {"d:\\bbs\\user.bbs"}, "d:\\bbs\\user.bbs"},
        {"SlashesKept", {"/srv/bbs/user.bbs"}, "/srv/bbs/user.bbs"},
        {"HyphenKept", {"my-board.bbs"}, "my-board.bbs"},
        {"SlashLater", {"board/x"}, "board/x"},
        {"LastDecides", {"a.bbs", "b.bbs"}, "b.bbs"},
        {"AfterOptionsEnd", {"--", "-x.bbs"}, "-x.bbs"},
        {"OptionsEndTwice", {"--", "--"}, "--"},
        {"HelpAfterOptionsEnd", {"--", "--help"}, "--help"},
        {"LastAfterOptionsEnd", {"a.bbs", "--", "b.bbs"}, "b.bbs"},
        {"EmptyArgument", {""}, "user.bbs"},
        {"EmptyArgumentAfterPath", {"a.bbs", ""}, "a.bbs"},
        {"CommaKept", {"a,b.bbs"}, "a,b.bbs"},
        {"PlusKept", {"c++"}, "c++"},
        {"BlankKept", {"my board/user.bbs"}, "my board/user.bbs"},
        {"TabKept", {"a\tb"}, "a\tb"},
        {"LeadingCommaKept", {",a"}, ",a"},
        {"LongPathWhole", {"/tmp/" + std::string(100, 'p') + ".bbs"},
         "/tmp/" + std::string(100, 'p') + ".bbs"},
    };
    for (const Case& c : cases) {
        CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.Path, c.path) << c.name;
        EXPECT_FALSE(line.ShowHelp) << c.name;
        EXPECT_FALSE(line.ShowVersion) << c.name;
        EXPECT_EQ(line.UnknownOption, "") << c.name;
    }
}

TEST(CommandLine, UnknownOptionIsNamed) {
    struct Case {
        std::vector<std::string> arguments;
        std::string option;  // the first one not known
    } cases[] = {
        {{"-x", "a.bbs"}, "-x"},       {{"a.bbs", "-v"}, "-v"},         {{"-"}, "-"},
        {{"--helpme"}, "--helpme"},    {{"-x", "-y"}, "-x"},            {{"--help", "-h"}, "-h"},
        {{"---"}, "---"},              {{"-x", "--", "-y"}, "-x"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.arguments).UnknownOption, c.option) << c.option;
}

TEST(CommandLine, HelpAndVersion) {
    CommandLine help = ParseCommandLine({"--help"});
    EXPECT_TRUE(help.ShowHelp);
    EXPECT_FALSE(help.ShowVersion);
    EXPECT_EQ(help.Path, "user.bbs");
    CommandLine version = ParseCommandLine({"a.bbs", "--version"});
    EXPECT_TRUE(version.ShowVersion);
    EXPECT_FALSE(version.ShowHelp);
    EXPECT_EQ(version.Path, "a.bbs");
    EXPECT_FALSE(ParseCommandLine({"--helpme"}).ShowHelp);
    EXPECT_FALSE(ParseCommandLine({"--", "--version"}).ShowVersion);
}

TEST(ReadNumber, Values) {
    struct Case {
        const char* text;
        unsigned value;
    } cases[] = {
        {"", 0},          {"-5", 0},          {" 5", 0},        {"abc", 0},
        {"12abc", 12},    {"3abc", 3},        {"007", 7},       {"12.50", 12},
        {"65534", 65534}, {"65535", 65535},   {"65536", 65535}, {"65537", 65535},
        {"65538", 65535}, {"99999999999", 65535}, {"0", 0},     {"1 2", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
}

// Every key of the table, in both cases where it is a letter, starts its
// own command: each is run from record 2 of a file of three whose third
// record is marked deleted.
TEST_F(EditorFileTest, EveryKeyStartsItsCommand) {
    std::vector<UserRecord> records = Callers(3);
    SetWord(records[2].Flags, DeletedFlag);
    struct Case {
        const char* keys;
        std::string answer;
        std::vector<std::string> messages;
        int record;  // -1: not looked at
        std::string prompt;
        bool changed;
        bool quits;
    } cases[] = {
        {".>+=", "", {"Next"}, 3, "", false, false},
        {",<-_", "", {"Previous"}, 1, "", false, false},
        {"bB", "", {"Beginning"}, 1, "", false, false},
        {"zZ", "", {"End"}, 3, "", false, false},
        {"aA", "3\r", {"Position to Record Number"}, 3, "Enter Record Number 1 - N: 3", false, false},
        {"eE", "", {"Enter New"}, 4, "", false, false},
        {"qQ", "", {}, 2, "", false, true},
        // "HELP!" gives way to the viewer's message before the screen is sent.
        {"?", "n ", {"No help file"}, 2, "", false, false},
        {"nN", "\x18" "bob\r", {}, 2, "Name: bob", true, false},
        {"cC", "\x18x\r", {}, 2, "City, ST: x", true, false},
        {"pP", "x\r", {}, 2, "Password: *", true, false},
        {"vV", "s\r", {"Change Privelege"}, 2,
         "Privelege (Twit, Disgrace, Normal, Priveleged, Extra, Sysop): s", true, false},
        {"mM", "\x18" "7\r", {"Change Default Msg Area"}, 2, "Enter Area Number 1 - N: 7", true, false},
        {"kK", "\x18" "7\r", {"Change Default File Area"}, 2, "Enter Area Number 1 - N: 7", true,
         false},
        {"$", "5\r", {"Set Credit (clear debit)"}, 2, "Enter add'tl credit (dollars): 5", true, false},
        {"dD", "", {"Deleted"}, 2, "", true, false},
        {"fF", "\r", {"Find Someone"}, 2, "Who to look for: ", false, false},
        {"oO", "\r", {"Mark Old Users as Deleted", "Aborted"}, 2, "Delete Users how many days old: ",
         false, false},
        {"!", "y", {"Purge Deleted", "Purged 1 recds"}, -1, "Purge 1 of 3 recds? (Y/N)", false,
         false},
        {"uU", "", {"Not deleted"}, 2, "", false, false},
        {"rR", "", {"No changes"}, 2, "", false, false},
        {"iI", "", {}, 3, "", false, false},
    };
    for (const Case& c : cases) {
        for (const char* key = c.keys; *key; ++key) {
            Write(records);
            ResetConsole();
            ASSERT_TRUE(StartEditor(&form, path, {"/nonexistent/sysop.hlp"}));
            ASSERT_TRUE(LoadRecord(&form, 2));
            ClearConsoleOutput();
            ScriptKeys(c.answer);
            bool quit = false;
            try {
                DispatchCommand(&form, (unsigned char)*key);
            } catch (const EditorExit& exit) {
                quit = true;
                EXPECT_EQ(exit.Code, 0) << *key;
            }
            EXPECT_EQ(quit, c.quits) << *key;
            EXPECT_EQ(StatusMessages(), c.messages) << *key;
            if (c.record >= 0) {
                EXPECT_EQ(form.Number, c.record) << *key;
            }
            EXPECT_EQ(RecordChanged(form), c.changed) << *key;
            if (!c.prompt.empty()) {
                EXPECT_EQ(Row(0).substr(0, c.prompt.size() + 1), c.prompt + " ") << *key;
            }
            EXPECT_EQ(KeysLeft(), 0u) << *key;
            if (form.File >= 0) FileClose(form.File);
            form.File = -1;
            CloseHelpFile();
        }
    }
}

// A key with no command throws away what was typed behind it and does
// nothing else. (U, R, H and L were such keys until undelete, revert,
// history and the caller list.)
TEST_F(EditorFileTest, UnrecognisedKeysDoNothing) {
    Write(Callers(3));
    std::string keys = "gjstwxyGJSTWXY0123456789/*#@\"'()[]{}~`^&%;:|\\\r\033 ";
    keys += std::string("\0\x01\x7f\x80\xc8\xff", 6);
    for (char key : keys) {
        ResetConsole();
        ASSERT_TRUE(StartEditor(&form, path, {"/nonexistent/sysop.hlp"}));
        ASSERT_TRUE(LoadRecord(&form, 2));
        std::string before = Bytes(form.Record);
        SendScreen();
        size_t sent = ConsoleBytesSent();
        ScriptKeys("nd+");
        DispatchCommand(&form, (unsigned char)key);
        EXPECT_EQ(ConsoleOutput().substr(sent), "") << int((unsigned char)key);
        EXPECT_EQ(KeysLeft(), 0u) << int((unsigned char)key);
        EXPECT_EQ(form.Number, 2) << int((unsigned char)key);
        EXPECT_FALSE(RecordChanged(form)) << int((unsigned char)key);
        EXPECT_EQ(Bytes(form.Record), before) << int((unsigned char)key);
        FileClose(form.File);
        form.File = -1;
        CloseHelpFile();
    }
    EXPECT_EQ(ReadFileBytes(path), original);
}

// The keys typed ahead of an unknown key are lost; the keys typed after it
// are not.
TEST_F(EditorFileTest, TypeAheadLostAfterUnknownKey) {
    struct Case {
        const char* name;
        std::string typedAhead;
    } cases[] = {
        {"Letter", "gn"},
        {"Digit", "5z"},
        {"CursorKey", "\033[Cn"},
        {"FunctionKey", "\033OQz"},  // F2: F1 and F10 are commands
        {"CursorKeyThenCommands", "\033[Dz+-"},
        {"AltKey", "\033zn"},
    };
    for (const Case& c : cases) {
        Write(Callers(2));
        ResetConsole();
        ScriptKeys(c.typedAhead);  // everything behind the first key is flushed
        ScriptKeys("d");
        EXPECT_EQ(RunEditor(path, "", &form), 0) << c.name;
        std::vector<UserRecord> after = ReadCallerFile(path);
        ASSERT_EQ(after.size(), 2u) << c.name;
        EXPECT_STREQ(after[0].Name, "Caller 1") << c.name;
        EXPECT_EQ(Word(after[0].Flags), DeletedFlag) << c.name;
        EXPECT_EQ(StatusMessages(), AfterBanner({"Deleted", "Saving First"})) << c.name;
    }
}

TEST_F(EditorFileTest, EnterAndBlankAtThePromptDoNothing) {
    Write(Callers(2));
    // Each key typed on its own, so none is thrown away as typed ahead.
    for (const char* key : {"\r", " ", "\r", " ", " ", "d"}) ScriptKeys(key);
    EXPECT_EQ(RunEditor(path, "", &form), 0);
    // Waits: the first command key, the five ignored, the key after "d".
    const std::vector<KeyWait>& waits = KeyWaits();
    ASSERT_EQ(waits.size(), 7u);
    EXPECT_EQ(waits[5].Bytes, waits[0].Bytes) << "Enter or blank drew something";
    EXPECT_GT(waits[6].Bytes, waits[5].Bytes);
    EXPECT_EQ(StatusMessages(), AfterBanner({"Deleted", "Saving First"}));
}

TEST_F(EditorFileTest, Navigation) {
    struct Case {
        const char* name;
        int records;
        std::string keys;
        int record;
        std::vector<std::string> messages;
    } cases[] = {
        {"NextOnce", 3, "+", 2, {"Next"}},
        {"NextPastLast", 3, ".>=", 3, {"Next", "Last One"}},
        // A message drawn over before the screen is sent never shows, and one
        // drawn again as it stands changes nothing.
        {"PreviousOnFirst", 3, "-", 1, {"First One"}},
        {"PreviousDown", 3, "z,<_", 1, {"End", "Previous", "First One"}},
        {"EndTwice", 3, "zz", 3, {"End"}},
        {"EndOnOneRecord", 1, "z", 1, {"End"}},
        {"NextOnOneRecord", 1, "+", 1, {"Last One"}},
        {"BeginningFromEnd", 3, "zb", 1, {"End", "Beginning"}},
        {"BeginningOnEmptyFile", 0, "b", 1, {"Beginning"}},
        {"EndOnEmptyFile", 0, "z", 1, {"End"}},
        {"Pick", 3, "a3\r", 3, {"Position to Record Number"}},
        {"PickZero", 3, "+a0\r", 2, {"Next", "Position to Record Number"}},
        {"PickEmpty", 3, "+a\r", 2, {"Next", "Position to Record Number"}},
        {"PickLetters", 3, "+aabc\r", 2, {"Next", "Position to Record Number"}},
        {"PickBlankFirst", 3, "+a 3\r", 2, {"Next", "Position to Record Number"}},
        {"PickDigitsThenLetters", 3, "a3abc\r", 3, {"Position to Record Number"}},
        {"PickBeyond", 3, "+a4\r", 2, {"Next", "Position to Record Number", "No such Record"}},
        // 65537 must not come out as record 1.
        {"PickHuge", 3, "+a65537\r", 2, {"Next", "Position to Record Number", "No such Record"}},
        {"PickTooLong", 3, "a12345678901\r\x18" "2\r", 2, {"Position to Record Number", "Too long"}},
        {"PickTwoWords", 3, "a1 2\r3\r", 3, {"Position to Record Number", "0 to 1 words."}},
        {"EnterNew", 3, "e", 4, {"Enter New"}},
        {"EnterNewFromMiddle", 3, "+e", 4, {"Next", "Enter New"}},
        {"EnterNewOnEmptyFile", 0, "e", 1, {"Enter New"}},
        {"EnterNewTwice", 3, "ee", 4, {"Enter New"}},
        {"LeaveNewUnchanged", 3, "e-", 3, {"Enter New", "Previous"}},
        {"EndFromNew", 3, "ez", 4, {"Enter New", "End"}},
    };
    for (const Case& c : cases) {
        Write(Callers(c.records));
        ResetConsole();
        EXPECT_EQ(Run(c.keys), 0) << c.name;
        EXPECT_EQ(form.Number, c.record) << c.name;
        EXPECT_EQ(StatusMessages(), AfterBanner(c.messages)) << c.name;
        EXPECT_EQ(ReadFileBytes(path), original) << c.name;
        // The form shows the record the editor is on.
        std::string number = std::to_string(c.record);
        EXPECT_EQ(Row(10).substr(16, 6), number + std::string(6 - number.size(), ' ')) << c.name;
        std::string name = c.record <= c.records ? "Caller " + number : "";
        EXPECT_EQ(Row(13).substr(14, 36), name + std::string(36 - name.size(), ' ')) << c.name;
    }
}

TEST_F(EditorFileTest, StatusLineShowsTheLastMessage) {
    Write(Callers(3));
    EXPECT_EQ(Run("a9\r"), 0);
    EXPECT_EQ(Row(1), "+--------- No such Record " + std::string(53, '-') + "+");
}

TEST_F(EditorFileTest, SavedRecordIsStampedAndNothingElseChanges) {
    std::vector<UserRecord> records = Callers(3);
    Write(records);
    EXPECT_EQ(Run("+n\x18" "bob smith\r+"), 0);
    // "Saving First" gives way to "Next" before the screen is sent.
    EXPECT_EQ(StatusMessages(), AfterBanner({"Next"}));
    std::vector<UserRecord> after = ReadCallerFile(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(Bytes(after[0]), Bytes(records[0]));
    EXPECT_EQ(Bytes(after[2]), Bytes(records[2]));
    UserRecord expected = records[1];
    SET_TEXT(expected, Name, "Bob Smith");
    std::memcpy(expected.FirstCalled, SaveStamp, sizeof expected.FirstCalled);
    EXPECT_EQ(Bytes(after[1]), Bytes(expected));
    EXPECT_EQ(form.Number, 3);
}

TEST_F(EditorFileTest, NextOnLastSavesFirst) {
    std::vector<UserRecord> records = Callers(3);
    Write(records);
    EXPECT_EQ(Run("zd+"), 0);
    EXPECT_EQ(StatusMessages(), AfterBanner({"End", "Deleted", "Last One"}));
    std::vector<UserRecord> after = ReadCallerFile(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(Word(after[2].Flags), DeletedFlag);
    EXPECT_STREQ(after[2].FirstCalled, SaveStamp);
    EXPECT_EQ(form.Number, 3);
    EXPECT_FALSE(RecordChanged(form));
}

TEST_F(EditorFileTest, NewRecordIsAppendedOnlyWhenChanged) {
    std::vector<UserRecord> records = Callers(12);
    Write(records);
    EXPECT_EQ(Run("ennew guy\rb"), 0);
    std::vector<UserRecord> after = ReadCallerFile(path);
    ASSERT_EQ(after.size(), 13u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(Bytes(after[i]), Bytes(records[i])) << "record " << i + 1;
    const UserRecord& added = after[12];
    EXPECT_STREQ(added.Name, "New Guy");
    EXPECT_STREQ(added.FirstCalled, SaveStamp);
    EXPECT_EQ(added.City[0], 0);
    EXPECT_EQ(added.Password[0], 0);
    EXPECT_EQ(added.LastCalled[0], 0);
    EXPECT_EQ(Word(added.TimesCalled), 0u);
    EXPECT_EQ(Word(added.OpaqueWordA), 1u);
    EXPECT_EQ(Word(added.MsgArea), 1u);
    EXPECT_EQ(Word(added.OpaqueWordD), 1u);
    EXPECT_EQ(SignedWord(added.Privilege), Normal);
    EXPECT_EQ(Word(added.FileArea), 1u);
    EXPECT_EQ(Word(added.Flags), 0u);
    EXPECT_EQ(SignedWord(added.Credit), 0);
    // The board's own bytes come from the last record.
    EXPECT_EQ(std::memcmp(added.OpaqueText, records[11].OpaqueText, sizeof added.OpaqueText), 0);
    EXPECT_EQ(Word(added.OpaqueWordG), Word(records[11].OpaqueWordG));
    EXPECT_EQ(form.Number, 1);

    // Moved away from unchanged, it never reaches the file.
    ResetConsole();
    Write(records);
    EXPECT_EQ(Run("e+b"), 0);
    EXPECT_EQ(ReadFileBytes(path), original);
}

// Stray bytes after the last whole record are no record: the new one goes
// over them.
TEST_F(EditorFileTest, NewRecordOverStrayBytes) {
    Write(Callers(3));
    FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(std::string(100, 'J').data(), 1, 100, f);
    std::fclose(f);
    original = ReadFileBytes(path);
    EXPECT_EQ(Run("endan\r"), 0);
    std::string after = ReadFileBytes(path);
    ASSERT_EQ(after.size(), 4 * RecordSize);
    EXPECT_EQ(after.substr(0, 540), original.substr(0, 540));
    EXPECT_STREQ(after.c_str() + 540, "Dan");
}

// Record numbers end at 65535: End stops there, Next goes no further and a
// file that full takes no new record.
TEST_F(EditorFileTest, FullFile) {
    struct Case {
        const char* name;
        long records;
        std::string keys;
        int record;
        std::vector<std::string> messages;
    } cases[] = {
        {"EndStopsAtLastNumber", 65536, "z", 65535, {"End"}},
        // The command's own message gives way to the outcome before the
        // screen is sent.
        {"NextAtLastNumber", 65536, "z+", 65535, {"End", "Last One"}},
        {"EnterNewOnFullFile", 65535, "e", 1, {"File full"}},
        {"EnterNewOneBelow", 65534, "e", 65535, {"Enter New"}},
    };
    for (const Case& c : cases) {
        ResetConsole();
        Write(Callers(1));
        ASSERT_EQ(truncate(path.c_str(), off_t(c.records) * RecordSize), 0);
        EXPECT_EQ(Run(c.keys), 0) << c.name;
        EXPECT_EQ(form.Number, c.record) << c.name;
        EXPECT_EQ(StatusMessages(), AfterBanner(c.messages)) << c.name;
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, off_t(c.records) * RecordSize) << c.name;
    }
}

TEST_F(EditorFileTest, QuitUnchangedWritesNothing) {
    struct Case {
        const char* name;
        std::string keys;
    } cases[] = {
        {"AtOnce", "q"}, {"UpperCase", "Q"}, {"AfterMoving", "+-za1\rq"}, {"FromNewRecord", "eq"},
        {"EndOfInput", "+"},
    };
    for (const Case& c : cases) {
        ResetConsole();
        Write(Callers(3));
        struct timeval old[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(utimes(path.c_str(), old), 0);
        EXPECT_EQ(Run(c.keys), 0) << c.name;
        EXPECT_EQ(ReadFileBytes(path), original) << c.name;
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, 1000000) << c.name;
        for (const std::string& m : StatusMessages()) EXPECT_NE(m, "Saving First") << c.name;
    }
}

TEST_F(EditorFileTest, QuitSavesAChangedRecord) {
    std::vector<UserRecord> records = Callers(2);
    Write(records);
    EXPECT_EQ(Run("+dq"), 0);
    EXPECT_EQ(StatusMessages(), AfterBanner({"Next", "Deleted", "Saving First"}));
    std::vector<UserRecord> after = ReadCallerFile(path);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(Bytes(after[0]), Bytes(records[0]));
    UserRecord expected = records[1];
    SetWord(expected.Flags, DeletedFlag);
    std::memcpy(expected.FirstCalled, SaveStamp, sizeof expected.FirstCalled);
    EXPECT_EQ(Bytes(after[1]), Bytes(expected));
    EXPECT_EQ(form.File, -1);

    // The form stays above row 22; the two bottom rows are cleared and the
    // cursor is left at the start of row 22.
    TermScreen* screen = NewScreen();
    FeedScreen(screen, ConsoleOutput());
    EXPECT_EQ(ScreenRow(screen, 20).substr(30, 13), " USER RECORD ");
    EXPECT_EQ(ScreenRow(screen, 22), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(screen, 23), std::string(80, ' '));
    EXPECT_EQ(ScreenCursor(screen).row, 22);
    EXPECT_EQ(ScreenCursor(screen).col, 0);
    FreeScreen(screen);
}

TEST_F(EditorFileTest, MissingFileIsReported) {
    std::string missing = dir + "/none.bbs";
    ScriptKeys("q");
    int openError = 0;
    FormState form;
    EXPECT_FALSE(StartEditor(&form, missing, {"/nonexistent/sysop.hlp"}, &openError));
    EXPECT_EQ(openError, ENOENT);
    EXPECT_EQ(form.File, -1);
    EXPECT_EQ(RunEditor(missing), 1);
    // Said by the program on standard error; nothing is drawn.
    EXPECT_EQ(ConsoleOutput(), "");
    EXPECT_FALSE(FileExists(missing.c_str()));
}

TEST_F(EditorFileTest, StartsOnRecordOneWithTheBanner) {
    Write(Callers(3));
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(Row(1), "+--------- " + std::string(Banner) + " " + std::string(36, '-') + "+");
    EXPECT_EQ(Row(10).substr(16, 5), "1    ");
    EXPECT_EQ(Row(13).substr(14, 10), "Caller 1  ");
    EXPECT_EQ(Row(0).substr(0, 10), "Command:  ");
}

// Writes past this size fail the way a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit limit = old;
        limit.rlim_cur = bytes;
        ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    }
    bool ok;

private:
    struct rlimit old;
    void (*oldHandler)(int);
};

// A save that cannot be written stops the command: the editor stays on the
// changed record, and quit needs a second Q at once to give it up.
TEST_F(EditorFileTest, FailedSaveKeepsTheRecord) {
    Write(Callers(2));
    ScriptKeys("enbob\r+");
    ScriptKeys("q");
    ScriptKeys("d");
    ScriptKeys("q");
    ScriptKeys("q");
    int code;
    {
        FileSizeLimit limit(2 * RecordSize);
        ASSERT_TRUE(limit.ok);
        code = RunEditor(path, "", &form);
    }
    EXPECT_EQ(code, 0);
    std::vector<std::string> messages = StatusMessages();
    // Each "Saving First" gives way to the failure before the screen is
    // sent, and the failure of the first Q shows as the one before it.
    std::vector<std::string> expected = AfterBanner({"Enter New", "Cant save record",  // + q
                                                     "Deleted",                          // d
                                                     "Cant save record"});               // q
    // The second Q may try once more, but nothing else happens.
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(KeysLeft(), 0u);  // the Q after "d" did not quit
    EXPECT_EQ(form.Number, 3);
    EXPECT_STREQ(form.Record.Name, "Bob");
    EXPECT_TRUE(RecordChanged(form));
    EXPECT_EQ(ReadFileBytes(path), original);
}

// Ctrl-L and a window change are no commands: the status line comes back
// as it stood and the second Q still quits.
TEST_F(EditorFileTest, RedrawBetweenTheTwoQuitsKeepsTheSecondArmed) {
    Write(Callers(2));
    ScriptKeys("enbob\r");
    ScriptKeys("q");
    ScriptKeys("\x0c");
    ScriptRedraw();
    ScriptKeys("q");
    ScriptKeys("+");
    int code;
    {
        FileSizeLimit limit(2 * RecordSize);
        ASSERT_TRUE(limit.ok);
        code = RunEditor(path, "", &form);
    }
    EXPECT_EQ(code, 0);
    EXPECT_GT(KeysLeft(), 0u) << "the second Q did not quit";
    EXPECT_EQ(StatusMessages(),
              AfterBanner({"Enter New", "Cant save record",    // q
                           "Cant save record", "Cant save record"}));  // the redraws
    // The second Q tries once more: the same message, which changes nothing.
    EXPECT_EQ(ReadFileBytes(path), original);
}

TEST_F(EditorFileTest, FailedSaveOnEveryMovingCommand) {
    struct Case {
        const char* name;
        std::string keys;
        std::string message;  // the command's own, which must not appear
    } cases[] = {
        {"Next", "+", "Next"},           {"Previous", "-", "Previous"}, {"Beginning", "b", "Beginning"},
        {"End", "z", "End"},             {"Pick", "a1\r", "Position to Record Number"},
        {"EnterNew", "e", "Enter New"},  {"Find", "f\r", "Find Someone"},
        {"MarkOld", "o\r", "Mark Old Users as Deleted"}, {"Purge", "!", "Purge Deleted"},
        {"NextMarked", "i", "Recd #1"},
        {"DownKey", "\033[B", "Next"},  {"HomeKey", "\033[H", "Beginning"},
    };
    for (const Case& c : cases) {
        ResetConsole();
        Write(Callers(2));
        ScriptKeys("enbob\r");
        ScriptKeys(c.keys);
        int code;
        {
            FileSizeLimit limit(2 * RecordSize);
            ASSERT_TRUE(limit.ok);
            code = RunEditor(path, "", &form);
        }
        // Input ended with the change unsaved.
        EXPECT_EQ(code, 1) << c.name;
        std::vector<std::string> messages = StatusMessages();
        // The command's own message would have shown over the failure.
        ASSERT_GE(messages.size(), 3u) << c.name;
        EXPECT_EQ(messages[2], "Cant save record") << c.name;
        for (size_t i = 3; i < messages.size(); ++i) EXPECT_NE(messages[i], c.message) << c.name;
        EXPECT_EQ(form.Number, 3) << c.name;
        EXPECT_STREQ(form.Record.Name, "Bob") << c.name;
        EXPECT_EQ(ReadFileBytes(path), original) << c.name;
    }
}

}  // namespace
