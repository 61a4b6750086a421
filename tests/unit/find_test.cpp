// Finding a caller by part of the name: the loose comparison, and the walk
// that wraps past the end, stops on Esc and never takes more than one pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/editor.h"
#include "input/field.h"
#include "screen/help.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "tests/harness/scratch_dir.h"
#include "tests/support/board.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tests/support/status.h"
#include "tools/callerfile.h"
#include "userfile/find.h"
#include "userfile/record.h"

namespace {

// --- NameMatches --------------------------------------------------------

UserRecord Named(const char* name) {
    UserRecord r = BlankCaller();
    SET_TEXT(r, Name, name);
    return r;
}

TEST(NameMatches, LooseComparison) {
    struct Case {
        const char* label;
        const char* text;
        const char* name;
        bool matches;
    } cases[] = {
        {"part of the last name", "smith", "John Smith", true},
        {"at the start of the name", "smith", "SMITHERS", true},
        {"at the end of the name", "ers", "SMITHERS", true},
        {"case of the text ignored", "JOHN SMITH", "john smith", true},
        {"whole name", "John Smith", "John Smith", true},
        {"question mark is any letter", "j?n", "Jan Brown", true},
        {"question mark again", "j?n", "Jon Smith", true},
        {"question mark needs a letter between", "j?n", "Jn Smith", false},
        {"question mark against the terminator", "Smith?", "John Smith", true},
        {"trailing blank against the terminator", "Smith ", "John Smith", true},
        {"blank inside the text", "n s", "John Smith", true},
        {"blank is not a letter", "John Smith", "John", false},
        {"text longer than the name", "Smithson", "Smith", false},
        {"no such letters", "xyz", "John Smith", false},
        {"restart after a partial match", "aab", "aaab", true},
        {"0x5B and 0x7B count as equal", "[x", "{X", true},
        {"0x5B and 0x7B the other way", "{", "a[", true},
        {"bit 7 ignored", "\xC1", "BAD", true},
        {"digits differ", "1", "2", false},
        {"empty name never matches", "?", "", false},
        {"empty name, blank text", " ", "", false},
    };
    for (const Case& c : cases) {
        UserRecord r = Named(c.name);
        EXPECT_EQ(NameMatches(c.text, r.Name, sizeof r.Name), c.matches) << c.label;
    }
}

TEST(NameMatches, NameWhoseFirstByteIsZeroNeverMatches) {
    UserRecord r = BlankCaller();
    std::memcpy(r.Name, "\0Smith", 6);
    for (const char* text : {"Smith", "?", " ", "mi"})
        EXPECT_FALSE(NameMatches(text, r.Name, sizeof r.Name)) << text;
}

TEST(NameMatches, BytesPastTheFieldCountAsItsTerminator) {
    // A name that fills the whole field, with no zero of its own: the
    // comparison must not go on into the city behind it.
    UserRecord r = BlankCaller();
    std::memset(r.Name, 'a', sizeof r.Name);
    r.Name[sizeof r.Name - 1] = 'z';
    SET_TEXT(r, City, "Quebec");
    EXPECT_TRUE(NameMatches("z", r.Name, sizeof r.Name));
    EXPECT_TRUE(NameMatches("z ", r.Name, sizeof r.Name));
    EXPECT_TRUE(NameMatches("z???", r.Name, sizeof r.Name));
    EXPECT_FALSE(NameMatches("z Q", r.Name, sizeof r.Name));
    EXPECT_FALSE(NameMatches("zQ", r.Name, sizeof r.Name));

    // The same on a buffer of exactly the field's size, so a read past it
    // is caught by the address sanitizer as well.
    std::vector<char> exact = {'a', 'b', 'c'};
    EXPECT_TRUE(NameMatches("bc ", exact.data(), exact.size()));
    EXPECT_FALSE(NameMatches("bcd", exact.data(), exact.size()));
    EXPECT_FALSE(NameMatches("c?d", exact.data(), exact.size()));
}

// --- FindByName -----------------------------------------------------------

class FindByNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        SetElapsedMillis(0, 1000);  // every progress message is drawn
        InitTerminalGeometry();
        ASSERT_TRUE(WriteBoard(&Disk, {}));
        Path = Disk.Path;
        Callers = {
            MakeCaller("Alice Brown", "Troy, NY", "01 Dec 26  10:00:00"),
            MakeCaller("John Smith", "Reno, NV", "02 Dec 26  10:00:00"),
            MakeCaller("Carol Jones", "Ames, IA", "03 Dec 26  10:00:00"),
            MakeCaller("Smithers Ltd", "Erie, PA", "04 Dec 26  10:00:00"),
            MakeCaller("Dave Smith", "Waco, TX", "05 Dec 26  10:00:00"),
        };
    }
    void TearDown() override {
        RemoveBoard(&Disk);
        SetElapsedMillis(0, 0);
    }

    void OpenOn(uint16_t n) { ASSERT_TRUE(OpenBoardOn(&Disk, Callers, n)); }
    void CloseFile() { CloseBoardFile(&Disk); }

    BoardOnDisk Disk;
    std::string Path;
    std::vector<UserRecord> Callers;
};

TEST_F(FindByNameTest, StopsOnTheFirstMatchAfterTheCurrentRecord) {
    struct Case {
        const char* label;
        uint16_t start;
        const char* text;
        uint16_t found;
        std::vector<std::string> messages;
    } cases[] = {
        // Each progress message is sent at the next look at the keyboard;
        // the one for the matching record gives way to "Found It" first.
        {"next record", 1, "smith", 2, {"Found It"}},
        {"skips the start's own match", 2, "smith", 4, {"Searching Recd #3", "Found It"}},
        {"wraps past the end", 5, "smith", 2, {"Searching Recd #1", "Found It"}},
        {"wildcard, wraps", 4, "c?rol", 3,
         {"Searching Recd #5", "Searching Recd #1", "Searching Recd #2", "Found It"}},
    };
    for (const Case& c : cases) {
        OpenOn(c.start);
        ClearConsoleOutput();
        SearchForName(&Disk.Form, c.text);
        EXPECT_EQ(Disk.Form.Number, c.found) << c.label;
        EXPECT_TRUE(SameBytes(Disk.Form.Record, Callers[c.found - 1])) << c.label;
        EXPECT_EQ(StatusMessages(), c.messages) << c.label;
        EXPECT_FALSE(RecordChanged(Disk.Form)) << c.label;
        CloseFile();
    }
}

TEST_F(FindByNameTest, OnlyMatchIsTheCurrentRecord) {
    OpenOn(3);
    // The buffer is read again from the file when the walk comes back.
    SET_TEXT(Disk.Form.Record, Name, "Scribbled");
    SearchForName(&Disk.Form, "carol");
    EXPECT_EQ(Disk.Form.Number, 3);
    EXPECT_TRUE(SameBytes(Disk.Form.Record, Callers[2]));
    std::vector<std::string> expected = {"Searching Recd #4", "Searching Recd #5",
                                         "Searching Recd #1", "Cant Find It"};
    EXPECT_EQ(StatusMessages(), expected);
}

TEST_F(FindByNameTest, FromAnUnwrittenNewRecordEndsAfterOnePass) {
    OpenOn(6);  // one past the last record
    SearchForName(&Disk.Form, "nobody");
    std::vector<std::string> expected = {"Searching Recd #1", "Searching Recd #2",
                                         "Searching Recd #3", "Searching Recd #4", "Cant Find It"};
    EXPECT_EQ(StatusMessages(), expected);
    // It ends on the last record read, and the buffer holds that record.
    EXPECT_EQ(Disk.Form.Number, 5);
    EXPECT_TRUE(SameBytes(Disk.Form.Record, Callers[4]));

    CloseFile();
    OpenOn(6);
    ClearConsoleOutput();
    SearchForName(&Disk.Form, "jones");
    EXPECT_EQ(Disk.Form.Number, 3);
    EXPECT_EQ(LastStatus(), "Found It");
}

// A walk reads records in blocks; the record it ends on must be whole even
// when its block was read over by the short read at the end of the file.
TEST_F(FindByNameTest, RecordEndedOnSurvivesTheShortReadAtTheEnd) {
    std::vector<UserRecord> many;
    for (unsigned n = 1; n <= WalkAheadRecords + 1; ++n)
        many.push_back(MakeCaller(("Caller " + std::to_string(n)).c_str(), "Troy, NY",
                                  "01 Dec 26  10:00:00"));
    // The last whole record starts a block of its own, and stray bytes
    // follow it.
    ASSERT_TRUE(WriteBoard(&Disk, many, std::string(100, 'X')));
    int file = FileOpen(Disk.Path.c_str(), OpenRead);
    ASSERT_GE(file, 0);
    WalkHooks none = {nullptr, nullptr, nullptr};
    WalkResult result = FindByName(file, uint16_t(many.size() + 2), "nobody", none);
    FileClose(file);
    EXPECT_EQ(result.Outcome, WalkEnded);
    EXPECT_EQ(result.Number, many.size());
    ASSERT_TRUE(result.HasRecord);
    EXPECT_TRUE(SameBytes(result.Record, many.back()));
}

TEST_F(FindByNameTest, EmptyFileReadsNothing) {
    Callers.clear();
    OpenOn(1);
    UserRecord before = Disk.Form.Record;
    SearchForName(&Disk.Form, "a");
    EXPECT_EQ(Disk.Form.Number, 1);
    EXPECT_TRUE(SameBytes(Disk.Form.Record, before));
    std::vector<std::string> expected = {"Cant Find It"};
    EXPECT_EQ(StatusMessages(), expected);
}

TEST_F(FindByNameTest, EscStopsOnTheRecordReadLast) {
    // Record 2 matches, but Esc is seen before it is compared.
    ASSERT_TRUE(WriteCallerFile(Path, Callers));
    ScriptKeys("fsmith\r\033");
    ScriptPause();
    EXPECT_EQ(RunEditor(Path, "", &Disk.Form), 0);
    EXPECT_EQ(Disk.Form.Number, 2);
    std::vector<std::string> messages = StatusMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "Find Someone");
    EXPECT_EQ(messages.back(), "Cant Find It");
}

TEST_F(FindByNameTest, OtherKeyDuringTheSearchIsSwallowed) {
    // A "d" typed ahead of the search is polled away; were it left for the
    // command loop it would mark the found record deleted.
    ASSERT_TRUE(WriteCallerFile(Path, Callers));
    ScriptKeys("fjones\rd");
    EXPECT_EQ(RunEditor(Path, "", &Disk.Form), 0);
    EXPECT_EQ(Disk.Form.Number, 3);
    EXPECT_EQ(KeysLeft(), 0u);
    std::vector<UserRecord> after = ReadCallerFile(Path);
    ASSERT_EQ(after.size(), 5u);
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(SameBytes(after[i], Callers[i])) << "record " << i + 1;
    EXPECT_EQ(LastStatus(), "Found It");
}

TEST_F(FindByNameTest, FindCommandSavesFirstAndKeepsTheText) {
    ASSERT_TRUE(WriteCallerFile(Path, Callers));
    // A changed city on record 1 reaches the file before the search reads
    // record 2.
    ScriptKeys("c\x18" "Boise, ID\rfsmith\r");
    EXPECT_EQ(RunEditor(Path, "", &Disk.Form), 0);
    EXPECT_EQ(Disk.Form.Number, 2);
    EXPECT_STREQ(AnswerBuffer, "smith");
    std::vector<std::string> messages = StatusMessages();
    ASSERT_GE(messages.size(), 2u);
    std::vector<std::string> tail(messages.end() - 2, messages.end());
    // "Saving First" gives way to "Find Someone", and the search's one
    // progress message to "Found It", before the screen is sent.
    std::vector<std::string> expected = {"Find Someone", "Found It"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(std::string(ReadCallerFile(Path)[0].City).substr(0, 5), "Boise");
}

TEST_F(FindByNameTest, EmptyAnswerDoesNotSearch) {
    ASSERT_TRUE(WriteCallerFile(Path, Callers));
    ScriptKeys("f\r");
    EXPECT_EQ(RunEditor(Path, "", &Disk.Form), 0);
    EXPECT_EQ(Disk.Form.Number, 1);
    EXPECT_EQ(LastStatus(), "Find Someone");
}

}  // namespace
