// The built sysop showing what will happen and taking it back: the record's
// state on the form, undelete and revert, the purge's question, the warning
// for a second caller of a name, and callers' CP437 text on a UTF-8 terminal
// and on one that takes bytes as they are. The screen is read through the
// terminal model and the files compared byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

const std::vector<std::string> PlainLocale = {"LC_ALL", "LC_CTYPE", "LANG=C"};
const std::vector<std::string> Utf8Locale = {"LC_ALL", "LC_CTYPE", "LANG=C.UTF-8"};


// Now as a stamp: a caller who called today.
std::string TodayStamp() {
    time_t now = time(nullptr);
    char text[32];
    strftime(text, sizeof text, "%d %b %y  %H:%M:%S", localtime(&now));
    return text;
}

// A caller with every byte no command touches set, so a command that
// rewrote more than it should would show in the file.
UserRecord Filled(int n, const char* name, const char* lastCalled, unsigned flags = 0) {
    UserRecord r = MakeCaller(name, "Waco Tx", lastCalled, Normal, 0, flags);
    SET_TEXT(r, FirstCalled, "03 Jan 91  17:20:05");
    SET_TEXT(r, Password, "Secret");
    for (size_t i = 0; i < sizeof r.OpaqueText; ++i) r.OpaqueText[i] = (unsigned char)(0xA0 + n + i);
    SetWord(r.OpaqueWordA, 0x1111 * n);
    SetWord(r.OpaqueWordE, 0xE00E + n);
    SetWord(r.OpaqueWordG, 0x4747 + n);
    SetWord(r.TimesCalled, 40 + n);
    return r;
}

struct Markers {
    std::string changed;  // columns 53-59 of row 10
    std::string marked;   // columns 64-77
};
const Markers Clean = {"       ", "              "};
const Markers Changed = {"CHANGED", "              "};
const Markers Marked = {"       ", "MARKED DELETED"};
const Markers Both = {"CHANGED", "MARKED DELETED"};

void ExpectMarkers(const PtySession& s, const Markers& want) {
    EXPECT_EQ(Cells(s, 10, 53, 7), want.changed) << ScreenText(s.screen);
    EXPECT_EQ(Cells(s, 10, 64, 14), want.marked) << ScreenText(s.screen);
}

TEST(FormState, MarkersFollowEveryCommand) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    std::string today = TodayStamp();
    std::vector<UserRecord> before = {
        Filled(1, "Ann Old", "01 Jan 20  10:00:00"), Filled(2, "Bob New", today.c_str()),
        Filled(3, "Cy Old", "02 Feb 20  10:00:00"), Filled(4, "Di New", today.c_str())};
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), before));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    // The panel names the keys it lacked.
    EXPECT_EQ(Cells(s, 6, 58, 18), "I ... Next Deleted");
    EXPECT_EQ(Cells(s, 7, 2, 14), "U ... Undelete");
    EXPECT_EQ(Cells(s, 7, 22, 12), "R ... Revert");
    EXPECT_EQ(Cells(s, 7, 38, 18), "L ... List Callers");
    EXPECT_EQ(Cells(s, 7, 58, 13), "H ... History");
    EXPECT_EQ(Cells(s, 7, 34, 4), std::string(4, ' ')) << "the banner's second copy is gone";
    EXPECT_EQ(Cells(s, 7, 56, 2), std::string(2, ' '));

    struct Step {
        const char* keys;
        int record;
        Markers markers;
        const char* status;
        // What the keys bring where the status line stays as it was; the
        // status line otherwise.
        const char* brings = nullptr;
        int row = 1;
    } steps[] = {
        {"", 1, Clean, "Zarn's Sysop Utility 10 July 84"},
        {"d", 1, Both, "Deleted"},
        // The mark taken back by hand leaves the record as read: no change.
        {"u", 1, Clean, "Undeleted"},
        {"r", 1, Clean, "No changes"},
        {"d", 1, Both, "Deleted"},
        {"r", 1, Clean, "Changes dropped"},
        {"u", 1, Clean, "Not deleted"},
        {"c\x18" "Austin Tx\r", 1, Changed, "Not deleted", "Austin Tx", 15},
        {"+", 2, Clean, "Next"},  // saved on the way
        {"-", 1, Clean, "Previous"},
        // Mark old walks round from record 4 back to it.
        {"z", 4, Clean, "End"},
        {"o90\r", 4, Clean, "Marked 2 as deleted"},
        {"b", 1, Marked, "Beginning"},
        {"i", 3, Marked, nullptr, "RECORD #3 ", 10},
        {"+", 4, Clean, "Next"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("keys ") + step.keys);
        if (step.brings)
            Keys(&s, step.keys, step.brings, step.row);
        else if (*step.keys)
            Keys(&s, step.keys, StatusRow(step.status), 1);
        EXPECT_EQ(Cells(s, 10, 16, 5), Padded(std::to_string(step.record), 5));
        ExpectMarkers(s, step.markers);
        if (step.status) {
            EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow(step.status));
        }
    }
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    std::vector<UserRecord> after = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(Word(after[0].Flags), DeletedFlag);
    EXPECT_STREQ(after[0].City, "Austin Tx");
    EXPECT_EQ(Word(after[2].Flags), DeletedFlag);
    EXPECT_EQ(Bytes(after[1]), Bytes(before[1]));
    EXPECT_EQ(Bytes(after[3]), Bytes(before[3]));
}

TEST(FormState, UndeleteAndRevertChangeNothingElse) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    // Bit 7 of the flags is the board's own and must survive undelete.
    std::vector<UserRecord> before = {Filled(1, "Ann One", "01 Jan 24  10:00:00"),
                                      Filled(2, "Bob Two", "02 Jan 24  10:00:00", 0x0081),
                                      Filled(3, "Cy Three", "03 Jan 24  10:00:00")};
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), before));
    const std::string original = Join(before);
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));

    // Revert: every field changed, then all of it dropped; the move after it
    // saves nothing.
    Keys(&s, "n\x18" "Junk Name\r", "Junk Name", 13);
    Keys(&s, "c\x18" "Junk City\r", "Junk City", 15);
    // The password shows as stars whatever it is: the prompt's return tells
    // the answer was taken.
    Keys(&s, "p", "Password: ", 0);
    Keys(&s, "junk\r", "Command: ", 0);
    Keys(&s, "vs\r", "PRIVELEGE: Sysop ", 19);
    Keys(&s, "m\x18" "9\r", "MSG AREA: 9 ", 16);
    Keys(&s, "$5\r", "CREDIT: $5.00 ", 18);
    Keys(&s, "d", StatusRow("Deleted"), 1);
    ExpectMarkers(s, Both);
    Keys(&s, "r", StatusRow("Changes dropped"), 1);
    EXPECT_EQ(Cells(s, 13, 14, 36), Padded("Ann One", 36));
    EXPECT_EQ(Cells(s, 15, 14, 36), Padded("Waco Tx", 36));
    EXPECT_EQ(Cells(s, 19, 19, 8), "Normal  ");
    ExpectMarkers(s, Clean);
    Keys(&s, "+", StatusRow("Next"), 1);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), original);

    // Undelete on record 2, saved by the move to record 3.
    ExpectMarkers(s, Marked);
    Keys(&s, "U", StatusRow("Undeleted"), 1);
    ExpectMarkers(s, Changed);
    Keys(&s, "+", "RECORD #3 ", 10);
    Keys(&s, "u", StatusRow("Not deleted"), 1);
    ExpectMarkers(s, Clean);

    // A new caller never written: revert makes it new again, and nothing is
    // appended.
    Keys(&s, "e", StatusRow("Enter New"), 1);
    Keys(&s, "nNew Caller\r", "New Caller", 13);
    Keys(&s, "R", StatusRow("Changes dropped"), 1);
    EXPECT_EQ(Cells(s, 10, 16, 5), "4    ");
    EXPECT_EQ(Cells(s, 13, 14, 36), std::string(36, ' '));
    ExpectMarkers(s, Clean);
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);

    std::string after = ReadFileBytes(scratch.Path("user.bbs"));
    ASSERT_EQ(after.size(), 3 * RecordSize);
    EXPECT_EQ(after.substr(0, RecordSize), original.substr(0, RecordSize));
    EXPECT_EQ(after.substr(2 * RecordSize), original.substr(2 * RecordSize));
    // Record 2: the flags word without bit 0, and the save's stamp; every
    // other byte as it was.
    UserRecord two;
    std::memcpy(&two, after.data() + RecordSize, RecordSize);
    EXPECT_EQ(Word(two.Flags), 0x0080u);
    UserRecord expected = before[1];
    SetWord(expected.Flags, 0x0080);
    std::memcpy(expected.FirstCalled, two.FirstCalled, sizeof two.FirstCalled);
    EXPECT_EQ(Bytes(two), Bytes(expected));
}

// The purge asks first; only Y or y goes on, and with nothing to remove it
// neither asks nor touches a file.
TEST(FormState, PurgeAsksFirst) {
    struct Case {
        const char* name;
        std::string answer;  // "" hangs up the line at the question
        bool purged;
        const char* status;
    } cases[] = {
        {"Yes", "y", true, "Purged 1 recds"},
        {"CapitalYes", "Y", true, "Purged 1 recds"},
        {"No", "n", false, "Purge cancelled"},
        {"Enter", "\r", false, "Purge cancelled"},
        {"Esc", "\033", false, "Cancelled"},
        {"EndOfInput", "", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        ASSERT_FALSE(scratch.dir.empty());
        std::vector<UserRecord> callers = {Filled(1, "Ann Stays", "01 Jan 24  10:00:00"),
                                           Filled(2, "Bob Goes", "02 Jan 24  10:00:00", DeletedFlag),
                                           Filled(3, "Cy Stays", "03 Jan 24  10:00:00")};
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), callers));
        const std::string original = Join(callers);
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.old"), {Filled(9, "Long Gone", "")}));
        ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bak"), {Filled(8, "Older Copy", "")}));
        const std::string oldBefore = ReadFileBytes(scratch.Path("user.old"));
        const std::string bakBefore = ReadFileBytes(scratch.Path("user.bak"));

        PtySession s;
        ASSERT_TRUE(StartOn(&s, scratch.dir));
        Keys(&s, "!", "(Y/N)", 0);
        EXPECT_EQ(Cells(s, 0, 0, 30), Padded("Purge 1 of 3 recds? (Y/N)", 30));
        EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow("Purge Deleted"));
        if (c.answer.empty()) {
            PtyHangUp(&s);
            EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
        } else {
            Keys(&s, c.answer, StatusRow(c.status), 1);
            ASSERT_TRUE(PtyType(&s, "q"));
            EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
        }
        if (c.purged) {
            EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), Join({callers[0], callers[2]}));
            UserRecord removed = callers[1];
            SetWord(removed.Flags, 0);
            EXPECT_EQ(ReadFileBytes(scratch.Path("user.old")), Bytes(removed));
            EXPECT_EQ(ReadFileBytes(scratch.Path("user.bak")), original);
        } else {
            EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), original);
            EXPECT_EQ(ReadFileBytes(scratch.Path("user.old")), oldBefore);
            EXPECT_EQ(ReadFileBytes(scratch.Path("user.bak")), bakBefore);
        }
        EXPECT_FALSE(Exists(scratch.Path("user$$$$.$$$")));
    }
}

TEST(FormState, NothingToPurgeTouchesNoFile) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    // Marked, but Extra and above stay in any purge.
    UserRecord extra = Filled(2, "Eve Extra", "02 Jan 24  10:00:00", DeletedFlag);
    SetWord(extra.Privilege, uint16_t(Extra));
    std::vector<UserRecord> callers = {Filled(1, "Ann Stays", "01 Jan 24  10:00:00"), extra};
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), callers));
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.old"), {Filled(9, "Long Gone", "")}));
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bak"), {Filled(8, "Older Copy", "")}));
    const std::string bbs = ReadFileBytes(scratch.Path("user.bbs"));
    const std::string old = ReadFileBytes(scratch.Path("user.old"));
    const std::string bak = ReadFileBytes(scratch.Path("user.bak"));

    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    // Twice: the second purge of a file with nothing marked once lost the
    // callers the first had removed.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PtyType(&s, "!"));
        // The second time the same message stands, so nothing new shows.
        if (i == 0)
            ASSERT_TRUE(PtyWaitForText(&s, StatusRow("Nothing to purge"), 1))
                << ScreenText(s.screen);
        else
            KeysTaken(&s);
        EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow("Nothing to purge"));
        EXPECT_EQ(Cells(s, 0, 0, 10), "Command:  ");
    }
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bbs")), bbs);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.old")), old);
    EXPECT_EQ(ReadFileBytes(scratch.Path("user.bak")), bak);
    EXPECT_FALSE(Exists(scratch.Path("user$$$$.$$$")));
}

TEST(FormState, SecondCallerOfANameIsNamed) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    std::vector<UserRecord> callers = {Filled(1, "Ann Able", "01 Jan 24  10:00:00"),
                                       Filled(2, "Bob Baker", "02 Jan 24  10:00:00"),
                                       Filled(3, "Ann Able", "03 Jan 24  10:00:00")};
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), callers));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    Keys(&s, "+", StatusRow("Next"), 1);
    Keys(&s, "n\x18" "aNN aBLE\r", StatusRow("Same name as Recd #1"), 1);
    EXPECT_EQ(Cells(s, 13, 14, 36), Padded("Ann Able", 36));
    // Its own old name is no other caller's; a new name no one has says
    // nothing.
    Keys(&s, "z", StatusRow("End"), 1);
    Keys(&s, "n\x18" "ann able\r", StatusRow("Same name as Recd #1"), 1);
    Keys(&s, "b", StatusRow("Beginning"), 1);
    Keys(&s, "n\x18" "Ann Able\r", StatusRow("Same name as Recd #2"), 1);
    Keys(&s, "n\x18" "Zed Zulu\r", "Zed Zulu", 13);
    EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow("Same name as Recd #2"));  // no new message
    EXPECT_EQ(s.output.rfind("Same name"), s.output.rfind("Same name as Recd #2"));
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    std::vector<UserRecord> after = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_STREQ(after[0].Name, "Zed Zulu");
    EXPECT_STREQ(after[1].Name, "Ann Able");  // stored all the same
    EXPECT_STREQ(after[2].Name, "Ann Able");
}

// The cells of a row of a UTF-8 screen from column on, count characters.
std::string Utf8Cells(const TermScreen* screen, int row, int column, size_t count) {
    std::string text = ScreenRowUtf8(screen, row);
    auto next = [&](size_t i) {
        ++i;
        while (i < text.size() && ((unsigned char)text[i] & 0xC0) == 0x80) ++i;
        return i;
    };
    size_t at = 0;
    for (int c = 0; c < column; ++c) at = next(at);
    size_t end = at;
    for (size_t c = 0; c < count; ++c) end = next(end);
    return text.substr(at, end - at);
}

std::vector<UserRecord> DosCallers() {
    return {Filled(1, "Ren\x82 M\x81ller", "01 Jan 24  10:00:00"),
            Filled(2, "J\x94rg Stra\xE1" "e", "02 Jan 24  10:00:00")};
}

TEST(Cp437Text, ShownAndTypedOnAUtf8Terminal) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    std::vector<UserRecord> callers = DosCallers();
    SET_TEXT(callers[0], City, "K\x94ln \xC9\xCD\xBB");
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), callers));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir, {}, Utf8Locale));
    TermScreen* screen = NewUtf8Screen();
    FeedScreen(screen, s.output);
    EXPECT_EQ(Utf8Cells(screen, 13, 14, 37), "René Müller" + std::string(26, ' '));
    EXPECT_EQ(Utf8Cells(screen, 15, 14, 9), "Köln ╔═╗ ");
    EXPECT_EQ(Utf8Cells(screen, 15, 50, 30), std::string(29, ' ') + "|");
    FreeScreen(screen);

    // é and ü typed as UTF-8; the euro sign is not in the code page and
    // rings instead. ß stays itself through the capitalising.
    size_t typedFrom = s.output.size();
    // The screen model here takes bytes one to a cell: the ASCII head of
    // each new value tells its frame has come.
    Keys(&s, "n\x18" "jos\xC3\xA9 m\xC3\xBCller\xE2\x82\xAC\r", "NAME: Jos", 13);
    EXPECT_EQ(s.output.find('\a', typedFrom) != std::string::npos, true);
    Keys(&s, "c\x18" "stra\xC3\x9F" "e k\xC3\xB6ln\r", "CITY: Stra", 15);
    screen = NewUtf8Screen();
    FeedScreen(screen, s.output);
    EXPECT_EQ(Utf8Cells(screen, 13, 14, 13), "José Müller  ");
    EXPECT_EQ(Utf8Cells(screen, 15, 14, 13), "Straße Köln  ");
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(ScreenRowUtf8(screen, row).find("\xEF\xBF\xBD"), std::string::npos) << row;  // U+FFFD
    FreeScreen(screen);
    EXPECT_EQ(StrayControlByte(s.output, "", true), "");
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);

    std::vector<UserRecord> after = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(std::string(after[0].Name), "Jos\x82 M\x81ller");
    EXPECT_EQ(std::string(after[0].City), "Stra\xE1" "e K\x94ln");
}

// Any other locale: the bytes go out as they are, and a typed byte from 128
// up rings and is not stored.
TEST(Cp437Text, BytesAsTheyAreElsewhere) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), DosCallers()));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir, {}, PlainLocale));
    EXPECT_EQ(Cells(s, 13, 14, 12), "Ren\x82 M\x81ller ");
    EXPECT_NE(s.output.find("Ren\x82 M\x81ller"), std::string::npos);
    size_t typedFrom = s.output.size();
    Keys(&s, "n\x18" "jos\xC3\xA9\r", "NAME: Jos ", 13);
    EXPECT_EQ(Cells(s, 13, 14, 5), "Jos  ");
    std::string echo = s.output.substr(typedFrom);
    EXPECT_EQ(std::count(echo.begin(), echo.end(), '\a'), 2) << "one bell for each byte";
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
    EXPECT_STREQ(ReadCallerFile(scratch.Path("user.bbs"))[0].Name, "Jos");
}

}  // namespace

namespace {

// The demo board is made as of the day it is tried: a newcomer's first
// sweep for callers 90 days old marks about a quarter of it, not nearly
// all.
TEST(DemoBoard, NinetyDaySweepMarksAQuarter) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    std::string command = std::string(GENCALLERS_BINARY) + " demo " + scratch.Path("user.bbs");
    ASSERT_EQ(system(command.c_str()), 0);
    std::vector<UserRecord> board = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(board.size(), 41u);
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    // The sweep's count is what is tried, so the waits are for the prompt
    // back, not for a count.
    Keys(&s, "o", "Delete Users how many days old: ", 0);
    Keys(&s, "90\r", "Command: ", 0);
    EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow("Marked 11 as deleted"));
    // A sweep over two years leaves only the few older callers.
    Keys(&s, "o", "Delete Users how many days old: ", 0);
    Keys(&s, "730\r", "Command: ", 0);
    EXPECT_EQ(ScreenRow(s.screen, 1), StatusRow("Marked 3 as deleted"));
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s, 3000), 0);
}

}  // namespace
