// Bad caller and help files: every command still ends, commands that only
// read leave the file alone, mark old and purge lose no whole record, and
// no control byte from a file reaches the terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "screen/help.h"
#include "screen/terminal.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/controlbytes.h"
#include "tests/support/editor_run.h"
#include "tests/support/scripted_console.h"
#include "tools/callerfile.h"
#include "tests/support/testfiles.h"
#include "userfile/record.h"
#include "userfile/survey.h"

namespace {

const size_t FlagsOffset = offsetof(UserRecord, Flags);

// Fixed seeds keep every run on the same bytes; mt19937's output is the
// same on every platform, which its distributions are not.
std::string RandomBytes(std::mt19937* rng, size_t n) {
    std::string bytes(n, 0);
    for (char& c : bytes) c = char((*rng)() & 0xFF);
    return bytes;
}


UserRecord FromBytes(const std::string& bytes) {
    UserRecord r;
    std::memcpy(&r, bytes.data(), RecordSize);
    return r;
}

// A caller the mark-old command takes: old, no credit, below Sysop.
UserRecord OldCaller(const char* name, int privilege = Normal, unsigned flags = 0) {
    return MakeCaller(name, "Waco Tx", "01 Jan 20  10:00:00", privilege, 0, flags);
}

// Writes bytes at every text field of a record, through the whole field.
void FillTextFields(UserRecord* r, const std::function<char(size_t)>& byteAt) {
    struct Field {
        char* at;
        size_t size;
    } fields[] = {{r->Name, sizeof r->Name},         {r->City, sizeof r->City},
                  {r->FirstCalled, sizeof r->FirstCalled},
                  {(char*)r->OpaqueText, sizeof r->OpaqueText},
                  {r->Password, sizeof r->Password}, {r->LastCalled, sizeof r->LastCalled}};
    size_t k = 0;
    for (const Field& f : fields)
        for (size_t i = 0; i < f.size; ++i) f.at[i] = byteAt(k++);
}


// ---- the bad caller files ----

std::string EmptyFile() { return ""; }

std::string LessThanOneRecord() {
    std::mt19937 rng(1);
    return RandomBytes(&rng, RecordSize - 1);
}

std::string RaggedLength() {
    std::mt19937 rng(2);
    return Join({OldCaller("Ann Old"), OldCaller("Bob Old", Normal, DeletedFlag),
                 MakeCaller("Cy New", "Waco Tx", "20 Dec 26  10:00:00")}) +
           RandomBytes(&rng, 100);
}

std::string UnterminatedText() {
    std::vector<UserRecord> records;
    for (int i = 0; i < 4; ++i) {
        UserRecord r = OldCaller("x", Normal, i % 2 ? DeletedFlag : 0);
        FillTextFields(&r, [i](size_t k) { return char('A' + (k + unsigned(i)) % 26); });
        records.push_back(r);
    }
    return Join(records);
}

std::string RandomStamps() {
    std::mt19937 rng(3);
    std::vector<UserRecord> records;
    for (int i = 0; i < 6; ++i) {
        UserRecord r = OldCaller("Stamp Case", Normal, i % 3 == 0 ? DeletedFlag : 0);
        std::string a = RandomBytes(&rng, 20), b = RandomBytes(&rng, 20);
        std::memcpy(r.FirstCalled, a.data(), 20);
        std::memcpy(r.LastCalled, b.data(), 20);
        records.push_back(r);
    }
    // Stamps that almost read: a date with a bad month, day or digits.
    const char* nearly[] = {"31 Foo 84  10:00:00", "99 Jan 84  10:00:00", "0a Jan 8z  10:00:00",
                            "00 Feb 00  99:99:99"};
    for (const char* stamp : nearly) {
        records.push_back(OldCaller("Near Stamp"));
        SET_TEXT(records.back(), LastCalled, stamp);
    }
    return Join(records);
}

std::string OffTablePrivilege() {
    const int levels[] = {1, 3, 5, 7, 8, 9, 11, -1, -3, 32767, -32768};
    std::vector<UserRecord> records;
    for (size_t i = 0; i < sizeof levels / sizeof levels[0]; ++i)
        records.push_back(OldCaller("Odd Level", levels[i], i % 2 ? DeletedFlag : 0));
    return Join(records);
}

std::string EveryFlagBit() {
    const int levels[] = {Twit, Normal, Extra, Sysop, 5};
    std::vector<UserRecord> records;
    for (int level : levels) records.push_back(OldCaller("All Flags", level, 0xFFFF));
    return Join(records);
}

std::string ControlAndHighBytes() {
    std::mt19937 rng(4);
    std::vector<UserRecord> records;
    for (int i = 0; i < 6; ++i) {
        UserRecord r = OldCaller("x", Normal, i % 2 ? DeletedFlag : 0);
        // Only bytes below 32, 127 and 128 to 255; no zero, so nothing ends.
        FillTextFields(&r, [&rng](size_t) {
            unsigned v = rng() % 161;
            return char(v < 31 ? v + 1 : v + 96);
        });
        records.push_back(r);
    }
    return Join(records);
}

std::string RandomRecords() {
    std::mt19937 rng(5);
    return RandomBytes(&rng, 6 * RecordSize + 57);
}

struct BadFile {
    const char* name;
    std::string (*make)();
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const BadFile& file, std::ostream* os) { *os << file.name; }

const BadFile BadFiles[] = {
    {"Empty", EmptyFile},
    {"LessThanOneRecord", LessThanOneRecord},
    {"RaggedLength", RaggedLength},
    {"UnterminatedText", UnterminatedText},
    {"RandomStamps", RandomStamps},
    {"OffTablePrivilege", OffTablePrivilege},
    {"EveryFlagBit", EveryFlagBit},
    {"ControlAndHighBytes", ControlAndHighBytes},
    {"RandomRecords", RandomRecords},
};

// Whole records as byte strings with their Flags word cleared, sorted: what
// a purge or a mark-old pass must keep, wherever the records end up.
std::vector<std::string> RecordsIgnoringFlags(const std::string& bytes) {
    std::vector<std::string> records;
    for (size_t at = 0; at + RecordSize <= bytes.size(); at += RecordSize) {
        std::string r = bytes.substr(at, RecordSize);
        r[FlagsOffset] = r[FlagsOffset + 1] = 0;
        records.push_back(r);
    }
    std::sort(records.begin(), records.end());
    return records;
}

// Each file on a terminal that takes bytes as they are, and on a UTF-8 one.
class BadCallerFile : public ::testing::TestWithParam<std::tuple<BadFile, bool>> {
protected:
    void SetUp() override {
        ResetConsole();
        SetElapsedMillis(0, 0);
        utf8 = std::get<1>(GetParam());
        SetUtf8Locale(utf8);
        dir = scratch.dir;
        ASSERT_FALSE(dir.empty());
        path = dir + "/user.bbs";
        original = std::get<0>(GetParam()).make();
        ASSERT_TRUE(WriteBytes(path, original));
        // A command that never ends fails the run instead of stalling it.
        alarm(60);
    }
    void TearDown() override { alarm(0); }

    // Types each command with its answers as a separate burst, so no walk's
    // poll sees the keys meant for the next command, then quits.
    void RunCommands(const std::vector<std::string>& commands) {
        for (const std::string& keys : commands) ScriptKeys(keys);
        ScriptKeys("q");
        int code = RunEditor(path);
        EXPECT_EQ(code, 0);
        // Q was read at the command prompt: no prompt swallowed it, and the
        // keys did not run out before it.
        EXPECT_FALSE(InputEnded) << "the run ended on the end of the keys, not on Q";
        EXPECT_EQ(KeysLeft(), 0u);
        EXPECT_EQ(StrayControlByte(ConsoleOutput(), "", utf8), "");
    }

    bool utf8 = false;
    Scratch scratch;
    std::string dir, path, original;
};

// Help is asked for twice: the general topic, then a key with no topic;
// each help view waits for one key of its own.
const std::vector<std::string> ReadOnlyCommands = {
    "+", "-", "b", "z", "a", "2\r", "+", "f", "a?\r", "f", "Nobody Here\r", "i", "??", " ", "?x", " ",
    // A new record that was never written: walks from it change nothing.
    "e", "f", "Nobody Here\r", "e", "i",
};

TEST_P(BadCallerFile, ReadingCommandsEndAndChangeNoByte) {
    RunCommands(ReadOnlyCommands);
    EXPECT_EQ(ReadFileBytes(path), original);
}

TEST_P(BadCallerFile, EveryCommandEndsAndKeepsTheOldRecords) {
    // The walks come before E: a walk started from the new record would
    // leave it for the last record read.
    RunCommands({"+", "-", "b", "z", "a", "3\r", "f", "Nobody Here\r", "o", "30\r", "i", "e", "d",
                 "n", "Ann Lee\r", "c", "Waco Tx\r", "p", "pw\r", "v", "N\r", "m", "\x18" "3\r",
                 "k", "\x18" "4\r", "$", "5\r", "??", " "});
    // The new caller went in one past the last whole record, over any stray
    // bytes; every record before it is the one the file held.
    std::string now = ReadFileBytes(path);
    size_t whole = original.size() / RecordSize;
    ASSERT_EQ(now.size(), (whole + 1) * RecordSize);
    EXPECT_EQ(RecordsIgnoringFlags(now.substr(0, whole * RecordSize)), RecordsIgnoringFlags(original));
    UserRecord added = FromBytes(now.substr(whole * RecordSize));
    EXPECT_STREQ(added.Name, "Ann Lee");
    EXPECT_STREQ(added.City, "Waco Tx");
    EXPECT_EQ(Word(added.Flags), DeletedFlag);
    EXPECT_EQ(SignedWord(added.Credit), 500);
    EXPECT_EQ(Word(added.FileArea), 4u);
}

TEST_P(BadCallerFile, MarkOldChangesOnlyFlags) {
    RunCommands({"o", "30\r"});
    std::string now = ReadFileBytes(path);
    ASSERT_EQ(now.size(), original.size());
    for (size_t at = 0; at + RecordSize <= now.size(); at += RecordSize) {
        now[at + FlagsOffset] = original[at + FlagsOffset];
        now[at + FlagsOffset + 1] = original[at + FlagsOffset + 1];
    }
    EXPECT_EQ(now, original);
}

class PurgeOfBadFile : public BadCallerFile {
protected:
    // The backup is the file as the purge found it: after mark old, the
    // original with new Flags words.
    void ExpectEveryRecordKept(bool markedFirst) {
        if (access((dir + "/user.old").c_str(), F_OK) != 0) {
            // Nothing to purge: no question, and no file made or changed.
            std::string now = ReadFileBytes(path);
            for (size_t at = 0; at + RecordSize <= now.size(); at += RecordSize)
                EXPECT_FALSE(PurgeRemoves(FromBytes(now.substr(at)))) << "record " << at / RecordSize + 1;
            EXPECT_EQ(RecordsIgnoringFlags(now), RecordsIgnoringFlags(original));
            if (!markedFirst) {
                EXPECT_EQ(now, original);
            }
            EXPECT_NE(access((dir + "/user.bak").c_str(), F_OK), 0);
            return;
        }
        std::string kept = ReadFileBytes(path), removed = ReadFileBytes(dir + "/user.old");
        EXPECT_EQ(kept.size() % RecordSize, 0u);
        EXPECT_EQ(removed.size() % RecordSize, 0u);
        EXPECT_EQ(RecordsIgnoringFlags(kept + removed), RecordsIgnoringFlags(original));
        for (size_t at = 0; at + RecordSize <= removed.size(); at += RecordSize)
            EXPECT_LT(SignedWord(FromBytes(removed.substr(at)).Privilege), Extra)
                << "removed record " << at / RecordSize + 1;
        std::string backup = ReadFileBytes(dir + "/user.bak");
        if (markedFirst) {
            EXPECT_EQ(backup.size(), original.size());
            EXPECT_EQ(RecordsIgnoringFlags(backup), RecordsIgnoringFlags(original));
        } else {
            EXPECT_EQ(backup, original);
        }
    }
};

TEST_P(PurgeOfBadFile, KeepsEveryWholeRecord) {
    // A "y" with nothing to purge meets the command prompt, where it does
    // nothing.
    RunCommands({"!", "y"});
    ExpectEveryRecordKept(false);
}

TEST_P(PurgeOfBadFile, AfterMarkOldKeepsEveryWholeRecord) {
    RunCommands({"o", "30\r", "+", "!", "y", "+", "-", "z"});
    ExpectEveryRecordKept(true);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<BadFile, bool>>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Utf8" : "");
}

INSTANTIATE_TEST_SUITE_P(Files, BadCallerFile,
                         ::testing::Combine(::testing::ValuesIn(BadFiles), ::testing::Bool()), CaseName);
INSTANTIATE_TEST_SUITE_P(Files, PurgeOfBadFile,
                         ::testing::Combine(::testing::ValuesIn(BadFiles), ::testing::Bool()), CaseName);

// ---- bad help files ----

struct RowText {
    int row;
    std::string text;  // what the row shows from column 8 on
};

struct BadHelp {
    const char* name;
    std::string (*make)();
    char key;                     // the topic asked for
    std::vector<RowText> expect;  // rows of the topic's screen to look at
};

std::string RandomHelp() {
    std::mt19937 rng(6);
    return "\\?\n" + RandomBytes(&rng, 6000);
}

// The topic's marker is the last byte of the first 32768-byte read and the
// first of the second, so the marker and its lines come in two reads.
std::string LargerThanBuffer() {
    std::string filler;
    while (filler.size() < 32767 - 60) filler += "\\a filler topic line of some length\n";
    filler += std::string(32767 - 1 - filler.size(), 'f') + "\n";
    return filler + "\\x\nPast the buffer\nSecond line\n" + std::string(5000, 'g') + "\n";
}

// Lines are shown in pieces of 130 characters; a piece that begins with a
// backslash ends the topic like any marker.
std::string LongLines() {
    return "\\?\n" + std::string(300, 'L') + "\nshort\n" + std::string(130, 'M') + "\\zz\n" +
           std::string(500, 'N');
}

std::string NoFinalLineFeed() { return "\\?\nfirst\nlast line no lf"; }

std::string NulAndHighBytes() {
    static const char text[] = "\\?\nab\0cd\nx\x80y\n\xC8\xE9\n\x80 ends here\nnot shown\n";
    return std::string(text, sizeof text - 1);
}

std::string ControlBytes() {
    std::string text = "\\?\n";
    for (int c = 1; c < 32; ++c)
        if (c != '\n') text += char(c);
    text += "\x7f\x1b[2J\x9b" "31m\n";
    return text;
}

// Every control byte shows as '?', a tab as a blank; CR and Ctrl-Z vanish,
// and 0x9B loses bit 7 to become one more Esc.
std::string ControlBytesShown() {
    std::string shown;
    for (int c = 1; c < 32; ++c) {
        if (c == '\n' || c == '\r' || c == 0x1A) continue;
        shown += c == '\t' ? ' ' : '?';
    }
    return shown + "??[2J?31m ";
}

void PrintTo(const BadHelp& help, std::ostream* os) { *os << help.name; }

const BadHelp BadHelps[] = {
    {"RandomBytes", RandomHelp, '?', {}},
    {"LargerThanBuffer", LargerThanBuffer, 'x',
     {{10, "Past the buffer "}, {11, "Second line "}, {12, std::string(71, 'g')}}},
    {"LongLines", LongLines, '?',
     {{11, "LLLLLLLLLL"}, {12, std::string(40, 'L') + " "}, {13, "short "}, {15, "--------"}}},
    {"NoFinalLineFeed", NoFinalLineFeed, '?', {{10, "first "}, {11, "last line no lf "}}},
    {"NulAndHighBytes", NulAndHighBytes, '?',
     {{10, "ab "}, {11, "cd "}, {12, "x "}, {13, "y "}, {14, "Hi "}, {15, "--------"}}},
    {"ControlBytes", ControlBytes, '?', {{10, ControlBytesShown()}}},
};

class BadHelpFile : public ::testing::TestWithParam<BadHelp> {
protected:
    void SetUp() override {
        ResetConsole();
        SetElapsedMillis(0, 0);
        dir = scratch.dir;
        ASSERT_FALSE(dir.empty());
        userPath = dir + "/user.bbs";
        helpPath = dir + "/sysop.hlp";
        ASSERT_TRUE(WriteCallerFile(userPath, {OldCaller("Ann Old"), OldCaller("Bob Old")}));
        ASSERT_TRUE(WriteBytes(helpPath, GetParam().make()));
        alarm(60);
    }
    void TearDown() override { alarm(0); }
    Scratch scratch;
    std::string dir, userPath, helpPath;
};

TEST_P(BadHelpFile, HelpEndsAndSendsNoControlByte) {
    const BadHelp& c = GetParam();
    std::string before = ReadFileBytes(userPath);
    for (bool utf8 : {false, true}) {
        ResetConsole();
        SetUtf8Locale(utf8);
        for (const char* keys : {"??", "?x", "?A", "?\\", "?\x80"}) {
            ScriptKeys(keys);
            ScriptKeys(" ");
        }
        ScriptKeys(std::string("?") + c.key);
        ScriptKeys(" ");
        ScriptKeys("q");
        EXPECT_EQ(RunEditor(userPath, helpPath), 0) << utf8;
        EXPECT_FALSE(InputEnded) << "the run ended on the end of the keys, not on Q";
        EXPECT_EQ(StrayControlByte(ConsoleOutput(), "", utf8), "") << utf8;
        EXPECT_EQ(ReadFileBytes(userPath), before) << utf8;
    }
}

TEST_P(BadHelpFile, TopicShowsWhatItCan) {
    const BadHelp& c = GetParam();
    if (c.expect.empty()) return;  // random bytes promise no text
    ScriptKeys(std::string("?") + c.key);
    ScriptKeys(" ");
    RunEditor(userPath, helpPath);
    // The screen as it stood when the viewer waited for its key.
    ASSERT_GE(KeyWaits().size(), 3u);
    TermScreen* screen = NewScreen();
    FeedScreen(screen, ConsoleOutput().substr(0, KeyWaits()[2].Bytes));
    for (const RowText& want : c.expect)
        EXPECT_EQ(ScreenRow(screen, want.row).substr(8, want.text.size()), want.text)
            << "row " << want.row << " of\n" << ScreenText(screen);
    FreeScreen(screen);
}

std::string HelpName(const ::testing::TestParamInfo<BadHelp>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Files, BadHelpFile, ::testing::ValuesIn(BadHelps), HelpName);

}  // namespace
