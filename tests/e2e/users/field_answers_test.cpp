// One table of answers to the fields, good, bad and at their limits, put
// to the real editor under a pseudo-terminal (the focus moved to the
// field with Tab, Enter, the answer typed over the value it starts from)
// and to sysop-users set as FIELD=VALUE: each must store what the table
// says, or refuse it and leave the field as it was. Every case has a
// record of its own in a board of identical callers, so the two files
// are compared field by field at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/editor_session.h"
#include "tests/e2e/users/users_run.h"
#include "userfile/fields.h"
#include "userfile/fieldtext.h"

namespace {

enum Sides { Both, FormOnly, SetOnly };

struct Answer {
    const char* Field;    // the field table's name, as set takes it
    std::string Typed;    // the answer typed, or VALUE
    const char* Stored;   // the field's export form afterwards; nullptr when refused
    const char* Message;  // the editor's status line after the answer; "" when it says nothing new
    bool AskedAgain;      // the editor asks again after the refusal (Esc then gives it up)
    Sides On;
};

const std::string Long35 = "Abcdefghij Abcdefghijabcdefghijabcd";  // 35 characters
const std::string Long36 = Long35 + "e";

const Answer Answers[] = {
    // Dates, in every form, at the ends of the two-digit years, and not real
    {"LastCalled", "24 Dec 26 02:15:00", "24 Dec 26  02:15:00", "", false, Both},
    {"LastCalled", "3 dec 26", "03 Dec 26  00:00:00", "", false, Both},
    {"LastCalled", "24 DEC 26  2:15", "24 Dec 26  02:15:00", "", false, Both},
    {"LastCalled", "2026-12-24", "24 Dec 26  00:00:00", "", false, Both},
    {"LastCalled", "2026-12-24 02:15", "24 Dec 26  02:15:00", "", false, Both},
    {"LastCalled", "1980-01-01 00:00:00", "01 Jan 80  00:00:00", "", false, Both},
    {"LastCalled", "31 Dec 79 23:59:59", "31 Dec 79  23:59:59", "", false, Both},
    {"LastCalled", "2000-02-29", "29 Feb 00  00:00:00", "", false, Both},
    {"LastCalled", "2026-02-29", nullptr, "Bad date", false, Both},
    {"LastCalled", "31 Apr 26", nullptr, "Bad date", false, Both},
    {"LastCalled", "1979-12-31", nullptr, "Bad date", false, Both},
    {"LastCalled", "2080-01-01", nullptr, "Bad date", false, Both},
    {"LastCalled", "24 Dec 26 24:00", nullptr, "Bad date", false, Both},
    {"LastCalled", "24 Dec 2026", nullptr, "Bad date", false, Both},
    {"LastCalled", "yesterday", nullptr, "Bad date", false, Both},
    {"FirstCalled", "1999-12-31 23:59:59", "31 Dec 99  23:59:59", "", false, SetOnly},
    // Counts: 0 to 65535, digits only
    {"TimesCalled", "0", "0", "", false, Both},
    {"TimesCalled", "65535", "65535", "", false, Both},
    {"TimesCalled", "65536", nullptr, "Bad number", false, Both},
    {"TimesCalled", "-1", nullptr, "Bad number", false, Both},
    {"TimesCalled", "12a", nullptr, "Bad number", false, Both},
    {"TimesCalled", "", nullptr, "Bad number", false, Both},
    {"UploadedK", "4096", "4096", "", false, Both},
    {"DownloadedK", "70000", nullptr, "Bad number", false, Both},
    {"Flags", "1", "1", "", false, SetOnly},
    {"Flags", "65536", nullptr, "", false, SetOnly},
    // Money: dollars with up to two decimals, the 16 bits of cents
    {"Credit", "327.67", "32767", "", false, Both},
    {"Credit", "-327.68", "-32768", "", false, Both},
    {"Credit", "327.68", nullptr, "Bad amount", false, Both},
    {"Credit", "12.5", "1250", "", false, Both},
    {"Credit", "$5", "500", "", false, Both},
    {"Credit", "1.234", nullptr, "Bad amount", false, Both},
    {"Credit", "five", nullptr, "Bad amount", false, Both},
    {"Debit", "0.05", "5", "", false, Both},
    {"Debit", "-", nullptr, "Bad amount", false, Both},
    // Texts: words capitalised, cut at the switch character, the limits
    {"Name", "jOHN   smith", "John Smith", "", false, Both},
    {"Name", "smith/jones", "Smith", "", false, Both},
    {"Name", Long35, "Abcdefghij Abcdefghijabcdefghijabcd", "", false, Both},
    {"Name", Long36, nullptr, "Too long", true, Both},
    {"Name", "ann b able", nullptr, "0 to 2 words.", true, Both},
    {"Name", "", "", "", false, Both},
    {"City", "dallas, tx", "Dallas Tx", "", false, Both},
    {"City", "a b c d", nullptr, "0 to 3 words.", true, Both},
    {"Password", "abc/def", "Abc", "", false, Both},
    {"Password", "abcdefghijklmnop", nullptr, "Too long", true, Both},
    {"Password", "two words", nullptr, "0 to 1 words.", true, Both},
    {"Password", "", nullptr, "Password unchanged", false, Both},
    // Areas: from 1; the form's 0 or letters change nothing
    {"MsgArea", "7", "7", "", false, Both},
    {"MsgArea", "65535", "65535", "", false, Both},
    {"MsgArea", "0", nullptr, "", false, Both},
    {"FileArea", "3", "3", "", false, Both},
    {"FileArea", "x", nullptr, "", false, Both},
    // Privilege: the form takes a level's first letter, set its name or number
    {"Privilege", "e", "Extra", "", false, FormOnly},
    {"Privilege", "x", nullptr, "", false, FormOnly},
    {"Privilege", "extra", "Extra", "", false, SetOnly},
    {"Privilege", "10", "Sysop", "", false, SetOnly},
    {"Privilege", "-2", "Twit", "", false, SetOnly},
    {"Privilege", "7", "7", "", false, SetOnly},
    {"Privilege", "Wizard", nullptr, "", false, SetOnly},
};

// The fields the focus stops on, in the order Tab takes them, with the
// label the status line names and what Enter asks.
struct Stop {
    const char* Field;
    const char* Label;
    const char* Prompt;
};
const Stop Stops[] = {
    {"LastCalled", "LAST CALLED", "Last Called: "},
    {"TimesCalled", "TIMES CALLED", "Times Called: "},
    {"Name", "NAME", "Name: "},
    {"Password", "PASSWORD", "Password: "},
    {"City", "CITY", "City, ST: "},
    {"MsgArea", "MSG AREA", "Enter Area Number 1 - N: "},
    {"FileArea", "FILE AREA", "Enter Area Number 1 - N: "},
    {"UploadedK", "UPLOADED", "Uploaded K: "},
    {"DownloadedK", "DOWNLOADED", "Downloaded K: "},
    {"Credit", "CREDIT", "Credit $: "},
    {"Debit", "DEBIT", "Debit $: "},
    {"Privilege", "PRIVELEGE", "Privelege (Twit, Disgrace, Normal, Priveleged, Extra, Sysop): "},
};
const int StopCount = int(sizeof Stops / sizeof Stops[0]);

int StopOf(const char* field) {
    for (int i = 0; i < StopCount; ++i)
        if (std::string(Stops[i].Field) == field) return i;
    return -1;
}

// A caller with a value in every field an answer changes.
UserRecord Caller() {
    UserRecord r = MakeCaller("Ann Able", "Waco Tx", "14 Feb 95  08:15:42", Normal, 200);
    SET_TEXT(r, FirstCalled, "03 Jan 91  17:20:05");
    SetWord(r.TimesCalled, 58);
    SetWord(r.MsgArea, 4);
    SetWord(r.FileArea, 12);
    SetWord(r.UploadedK, 100);
    SetWord(r.DownloadedK, 300);
    SetWord(r.Debit, 150);
    SetWord(r.Flags, 0x0100);
    return r;
}

std::string Form(const char* field, const UserRecord& r) {
    return FieldForm(*FieldByName(field), r);
}

// The record of case i after the answer: the field as the table says, every
// other field as it was, FIRST CALLED apart where the editor's save stamps it.
void ExpectAnswered(const Answer& a, const UserRecord& after, bool stamped) {
    UserRecord before = Caller();
    EXPECT_EQ(Form(a.Field, after), a.Stored ? a.Stored : Form(a.Field, before));
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& f = RecordFields[i];
        if (std::string(f.Name) == a.Field || (stamped && std::string(f.Name) == "FirstCalled"))
            continue;
        EXPECT_FALSE(FieldDiffers(f, before, after)) << f.Name << " changed too";
    }
}

std::string Status(const PtySession& s) {
    std::string row = ScreenRow(s.screen, 1);
    size_t end = row.find(" -", 11);
    return row.substr(11, end == std::string::npos ? std::string::npos : end - 11);
}

TEST(FieldAnswers, TheFormAndSetStoreAndRefuseAlike) {
    Scratch editor, shell;
    ASSERT_FALSE(editor.dir.empty());
    ASSERT_FALSE(shell.dir.empty());
    const size_t count = sizeof Answers / sizeof Answers[0];
    std::vector<UserRecord> board(count, Caller());
    ASSERT_TRUE(WriteCallerFile(editor.Path("user.bbs"), board));
    ASSERT_TRUE(WriteCallerFile(shell.Path("user.bbs"), board));

    PtySession s;
    ASSERT_TRUE(StartOn(&s, editor.dir));
    int focus = -1;
    for (size_t i = 0; i < count; ++i) {
        const Answer& a = Answers[i];
        std::string number = std::to_string(i + 1);
        SCOPED_TRACE("record " + number + ": " + a.Field + "=" + a.Typed);
        if (a.On != FormOnly) {
            UsersRun run = RunUsers(
                {"set", "--record", number, std::string(a.Field) + "=" + a.Typed, "--apply"},
                shell.dir);
            EXPECT_EQ(run.Code, a.Stored ? 0 : 1) << run.Err;
            if (a.Stored)
                EXPECT_EQ(run.Out, "1 record changed\n");
            else
                EXPECT_NE(run.Err.find(std::string(a.Field) + "=" + a.Typed + ": "),
                          std::string::npos)
                    << run.Err;
        }
        if (a.On == SetOnly) continue;
        // On the record, and the focus Tab by Tab onto the field.
        Keys(&s, "a", "Enter Record Number", 0);
        Keys(&s, number + "\r", "Command:", 0);
        int stop = StopOf(a.Field);
        ASSERT_GE(stop, 0);
        if (focus != stop) {
            int tabs = (stop - focus + StopCount) % StopCount;
            if (focus < 0) tabs = stop + 1;
            Keys(&s, std::string(size_t(tabs), '\t'),
                 " " + std::string(Stops[stop].Label) + ": Enter changes it ", 1);
            focus = stop;
        }
        Keys(&s, "\r", Stops[stop].Prompt, 0);
        Keys(&s, "\x18" + a.Typed + "\r",
             a.AskedAgain ? std::string(" ") + a.Message + " " : "Command:", a.AskedAgain ? 1 : 0);
        if (a.AskedAgain) {
            EXPECT_EQ(Cells(s, 0, 0, std::strlen(Stops[stop].Prompt)), Stops[stop].Prompt);
            Keys(&s, "\x1b", "Command:", 0);
            EXPECT_EQ(Status(s), "Cancelled");
        } else if (a.Message[0]) {
            EXPECT_EQ(Status(s), a.Message);
        }
    }
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);

    std::vector<UserRecord> edited = ReadCallerFile(editor.Path("user.bbs"));
    std::vector<UserRecord> set = ReadCallerFile(shell.Path("user.bbs"));
    ASSERT_EQ(edited.size(), count);
    ASSERT_EQ(set.size(), count);
    for (size_t i = 0; i < count; ++i) {
        const Answer& a = Answers[i];
        SCOPED_TRACE("record " + std::to_string(i + 1) + ": " + a.Field + "=" + a.Typed);
        if (a.On != SetOnly) ExpectAnswered(a, edited[i], true);
        if (a.On != FormOnly) ExpectAnswered(a, set[i], false);
    }
}

// Tab and Shift-Tab go round the fields in screen order, the focused value
// in reverse video and named on the status line; the focus stays on its
// field from record to record and Esc takes it away.
TEST(FieldAnswers, FocusGoesRoundAndStaysFromRecordToRecord) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    ASSERT_TRUE(WriteCallerFile(scratch.Path("user.bbs"), {Caller(), Caller(), Caller()}));
    PtySession s;
    ASSERT_TRUE(StartOn(&s, scratch.dir));
    // Where each field's value lies in the record box: row, first column,
    // columns.
    struct Cell {
        int Row, Column, Width;
    };
    const Cell cells[] = {{11, 58, 20}, {12, 22, 5}, {13, 14, 36}, {14, 18, 20},
                          {15, 14, 36}, {16, 18, 5}, {16, 37, 5},  {17, 18, 7},
                          {17, 38, 7},  {18, 16, 8}, {18, 32, 8},  {19, 19, 8}};
    auto expectFocusOn = [&](int stop) {
        for (int i = 0; i < StopCount; ++i) {
            const Cell& c = cells[i];
            for (int col = c.Column; col < c.Column + c.Width; ++col)
                ASSERT_EQ(ScreenReverse(s.screen, c.Row, col), i == stop)
                    << Stops[i].Label << " at column " << col << ", focus on "
                    << (stop < 0 ? "none" : Stops[stop].Label);
        }
        EXPECT_FALSE(ScreenReverse(s.screen, 11, 21)) << "FIRST CALLED is never focused";
    };
    expectFocusOn(-1);
    for (int round = 0; round <= StopCount; ++round) {
        int stop = round % StopCount;
        Keys(&s, "\t", " " + std::string(Stops[stop].Label) + ": Enter changes it ", 1);
        ASSERT_TRUE(PtyWaitForText(&s, "Command:", 0));
        expectFocusOn(stop);
    }
    // Round once, on LAST CALLED again; Shift-Tab goes back round.
    Keys(&s, "\x1b[Z", " PRIVELEGE: Enter changes it ", 1);
    expectFocusOn(StopCount - 1);
    Keys(&s, "\x1b[Z", " DEBIT: Enter changes it ", 1);
    expectFocusOn(StopCount - 2);
    Keys(&s, "\t\t\t", " TIMES CALLED: Enter changes it ", 1);
    // One field changed on record after record.
    int record = 1;
    for (const char* value : {"11", "22"}) {
        Keys(&s, "\r", "Times Called: 58", 0);
        Keys(&s, std::string("\x18") + value + "\r", "Command:", 0);
        EXPECT_EQ(Cells(s, 12, 22, 5), Padded(value, 5));
        // The second time " Next " stands already: the record number tells.
        Keys(&s, "+", "RECORD #" + std::to_string(++record) + " ", 10);
        EXPECT_EQ(Status(s), "Next");
        ASSERT_TRUE(PtyWaitForText(&s, "Command:", 0));
        expectFocusOn(1);
    }
    Keys(&s, "\x1b", " Focus off ", 1);
    expectFocusOn(-1);
    // With no focus Enter changes nothing and asks nothing: there is
    // nothing to wait for but its end.
    ASSERT_TRUE(PtyType(&s, "\r"));
    KeysTaken(&s);
    EXPECT_EQ(Cells(s, 0, 0, 10), "Command:  ");
    ASSERT_TRUE(PtyType(&s, "q"));
    EXPECT_EQ(PtyWaitExit(&s), 0);
    std::vector<UserRecord> records = ReadCallerFile(scratch.Path("user.bbs"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(Word(records[0].TimesCalled), 11);
    EXPECT_EQ(Word(records[1].TimesCalled), 22);
    EXPECT_EQ(Word(records[2].TimesCalled), 58);
}

}  // namespace
