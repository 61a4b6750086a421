// The record display on the form: each value at its row and column in its
// format, the privilege texts, the password mask, money in dollars, and that
// no value leaves part of the one before it or shows bytes outside its field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/editor.h"
#include "core/formstate.h"
#include "screen/charset.h"
#include "screen/display.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "tests/harness/vterm_screen.h"
#include "tests/support/scripted_console.h"
#include "tools/callerfile.h"
#include "userfile/record.h"

namespace {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        InitTerminalGeometry();
        screen = NewScreen();
        DrawEditorForm();
    }
    void TearDown() override { FreeScreen(screen); }
    // Shows r as record number n and brings the screen up to date.
    void Show(const UserRecord& r, uint16_t n = 1) {
        ShowRecord(r, n, {false, false});
        FeedScreen(screen, ConsoleOutput());
        ClearConsoleOutput();
    }
    std::string At(int row, int column, int width) const {
        return ScreenRow(screen, row).substr(size_t(column), size_t(width));
    }
    TermScreen* screen = nullptr;
};

UserRecord FullCaller() {
    UserRecord r = MakeCaller("Joe Sixpack", "Dallas Tx", "05 Mar 84  09:07:03", Sysop, 1234);
    SET_TEXT(r, FirstCalled, "01 Jan 84  12:00:00");
    SetWord(r.TimesCalled, 42);
    SetWord(r.MsgArea, 3);
    SetWord(r.FileArea, 12);
    SetWord(r.UploadedK, 512);
    SetWord(r.DownloadedK, 65535);
    SetWord(r.Debit, 50);
    return r;
}

std::string Put(std::string row, int column, const std::string& text) {
    row.replace(size_t(column), text.size(), text);
    return row;
}

std::string LabelRow(const char* label) {
    return Put("|" + std::string(78, ' ') + "|", 8, label);
}

TEST_F(DisplayTest, EveryValueInItsPlace) {
    Show(FullCaller(), 17);
    EXPECT_EQ(ScreenRow(screen, 10), Put(LabelRow("RECORD #"), 16, "17"));
    EXPECT_EQ(ScreenRow(screen, 11),
              Put(Put(LabelRow("FIRST CALLED:                        LAST CALLED:"), 22,
                      "01 Jan 84  12:00:00"),
                  59, "05 Mar 84  09:07:03"));
    EXPECT_EQ(ScreenRow(screen, 12), Put(LabelRow("TIMES CALLED:"), 22, "42"));
    EXPECT_EQ(ScreenRow(screen, 13), Put(LabelRow("NAME:"), 14, "Joe Sixpack"));
    EXPECT_EQ(ScreenRow(screen, 14), Put(LabelRow("PASSWORD:"), 18, "********"));
    EXPECT_EQ(ScreenRow(screen, 15), Put(LabelRow("CITY:"), 14, "Dallas Tx"));
    EXPECT_EQ(ScreenRow(screen, 16),
              Put(Put(LabelRow("MSG AREA:         FILE AREA:"), 18, "3"), 37, "12"));
    EXPECT_EQ(ScreenRow(screen, 17),
              Put(Put(LabelRow("UPLOADED:         DOWNLOADED:"), 18, "   512K"), 38, " 65535K"));
    EXPECT_EQ(ScreenRow(screen, 18),
              Put(Put(LabelRow("CREDIT:           DEBIT"), 16, "$12.34"), 32, "$0.50"));
    EXPECT_EQ(ScreenRow(screen, 19), Put(LabelRow("PRIVELEGE:"), 19, "Sysop"));
}

TEST_F(DisplayTest, NewCallerDefaults) {
    UserRecord r = BlankCaller();
    SET_TEXT(r, FirstCalled, "22 Dec 26  10:30:00");
    Show(r, 13);
    EXPECT_EQ(At(11, 58, 20), std::string(20, ' '));
    EXPECT_EQ(At(12, 22, 5), "0    ");
    EXPECT_EQ(At(14, 18, 20), std::string(20, ' '));
    EXPECT_EQ(At(16, 18, 5), "1    ");
    EXPECT_EQ(At(16, 37, 5), "1    ");
    EXPECT_EQ(At(17, 18, 7), "     0K");
    EXPECT_EQ(At(18, 16, 7), "$0.00  ");
    EXPECT_EQ(At(18, 32, 7), "$0.00  ");
    EXPECT_EQ(At(19, 19, 8), "Normal  ");
}

TEST_F(DisplayTest, PrivilegeTexts) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {-2, "Twit    "}, {0, "Disgrace"}, {2, "Normal  "}, {4, "Privel  "}, {6, "Extra   "},
        {10, "Sysop   "}, {1, "????????"}, {3, "????????"}, {5, "????????"}, {7, "????????"},
        {8, "????????"}, {9, "????????"}, {11, "????????"}, {-1, "????????"},
        {-32768, "????????"}, {32767, "????????"},
    };
    UserRecord r = FullCaller();
    for (const Case& c : cases) {
        SetWord(r.Privilege, 99);  // eight characters for the new text to cover
        Show(r);
        SetWord(r.Privilege, uint16_t(c.code));
        Show(r);
        EXPECT_EQ(At(19, 19, 9), std::string(c.text) + " ") << "code " << c.code;
    }
}

TEST_F(DisplayTest, PasswordIsAlwaysMasked) {
    struct Case {
        const char* name;
        std::string password;  // all 16 bytes of the field
        std::string shown;
    } cases[] = {
        {"Short", std::string("abc", 3) + std::string(13, '\0'), "********            "},
        {"Longest", std::string(15, 'p') + std::string(1, '\0'), "********            "},
        {"NoTerminator", std::string(16, 'q'), "********            "},
        {"Empty", std::string(1, '\0') + std::string(15, 'z'), std::string(20, ' ')},
    };
    UserRecord r = FullCaller();
    for (const Case& c : cases) {
        std::memcpy(r.Password, c.password.data(), sizeof r.Password);
        Show(r);
        EXPECT_EQ(At(14, 18, 20), c.shown) << c.name;
        EXPECT_EQ(ScreenRow(screen, 14).find('p'), std::string::npos) << c.name;
        EXPECT_EQ(ScreenRow(screen, 14).find('q'), std::string::npos) << c.name;
    }
}

TEST_F(DisplayTest, MoneyColumns) {
    struct Case {
        int cents;
        const char* text;
    } cases[] = {
        {0, "$0.00  "},     {5, "$0.05  "},     {10, "$0.10  "},     {999, "$9.99  "},
        {1000, "$10.00 "},  {1005, "$10.05 "},  {9999, "$99.99 "},   {10000, "$100.00"},
        {32767, "$327.67"}, {-1, "-$0.01  "},   {-150, "-$1.50  "},  {-9999, "-$99.99 "},
        {-10000, "-$100.00"}, {-32768, "-$327.68"},
    };
    for (const Case& c : cases) {
        char text[16];
        int width = FormatMoney(text, sizeof text, int16_t(c.cents));
        EXPECT_STREQ(text, c.text) << c.cents;
        EXPECT_EQ(width, int(std::strlen(c.text))) << c.cents;
    }
}

// Whatever came before, the credit ends in column 22 and leaves the DEBIT
// label alone; a negative one takes one column more.
TEST_F(DisplayTest, MoneyOnTheFormCoversTheLastAmount) {
    struct Case {
        int before, after;
        const char* shown;  // columns 16 to 25
    } cases[] = {
        {999, 1000, "$10.00    "},  {1000, 999, "$9.99     "}, {-32768, 999, "$9.99     "},
        {-32768, 0, "$0.00     "},  {32767, -150, "-$1.50    "}, {-150, 32767, "$327.67   "},
    };
    UserRecord r = FullCaller();
    for (const Case& c : cases) {
        SetWord(r.Credit, uint16_t(c.before));
        SetWord(r.Debit, uint16_t(c.before));
        Show(r);
        SetWord(r.Credit, uint16_t(c.after));
        SetWord(r.Debit, uint16_t(c.after));
        Show(r);
        EXPECT_EQ(At(18, 16, 10), c.shown) << c.before << " then " << c.after;
        EXPECT_EQ(At(18, 26, 5), "DEBIT") << c.before << " then " << c.after;
        EXPECT_EQ(At(18, 32, 10), c.shown) << c.before << " then " << c.after;
        EXPECT_EQ(At(18, 79, 1), "|");
    }
}

// Each value is written over the widest value its field can hold.
TEST_F(DisplayTest, NoValueLeavesATrace) {
    UserRecord wide = FullCaller();
    SET_TEXT(wide, Name, std::string(35, 'N').c_str());
    SET_TEXT(wide, City, std::string(35, 'C').c_str());
    SetWord(wide.TimesCalled, 65535);
    SetWord(wide.MsgArea, 65535);
    SetWord(wide.FileArea, 65535);
    SetWord(wide.UploadedK, 65535);
    Show(wide, 65535);
    EXPECT_EQ(At(10, 16, 5), "65535");
    EXPECT_EQ(At(13, 14, 35), std::string(35, 'N'));

    UserRecord narrow = FullCaller();
    SET_TEXT(narrow, Name, "Al");
    SET_TEXT(narrow, City, "Ny");
    SET_TEXT(narrow, FirstCalled, "");
    SetWord(narrow.TimesCalled, 0);
    SetWord(narrow.MsgArea, 1);
    SetWord(narrow.FileArea, 2);
    SetWord(narrow.UploadedK, 0);
    Show(narrow, 1);
    EXPECT_EQ(At(10, 16, 6), "1     ");
    EXPECT_EQ(At(11, 21, 20), std::string(20, ' '));
    EXPECT_EQ(At(12, 22, 6), "0     ");
    EXPECT_EQ(At(13, 14, 65), "Al" + std::string(63, ' '));
    EXPECT_EQ(At(15, 14, 65), "Ny" + std::string(63, ' '));
    EXPECT_EQ(At(16, 18, 6), "1     ");
    EXPECT_EQ(At(16, 26, 10), "FILE AREA:");
    EXPECT_EQ(At(16, 37, 6), "2     ");
    EXPECT_EQ(At(17, 18, 8), "     0K ");
}

TEST_F(DisplayTest, LargeRecordNumberShowsAllDigits) {
    Show(FullCaller(), 12345);
    EXPECT_EQ(At(10, 16, 6), "12345 ");
}

// A field whose bytes have no zero is shown as its full width and no
// further: the next field's bytes never appear.
TEST_F(DisplayTest, TextWithoutTerminatorStaysInItsField) {
    UserRecord r = FullCaller();
    std::memset(r.Name, 'A', sizeof r.Name);
    std::memset(r.City, 'B', sizeof r.City);
    std::memset(r.LastCalled, 'L', sizeof r.LastCalled);
    SET_TEXT(r, FirstCalled, "");
    Show(r);
    EXPECT_EQ(At(13, 14, 36), std::string(36, 'A'));
    EXPECT_EQ(At(13, 50, 29), std::string(29, ' '));
    EXPECT_EQ(At(15, 14, 36), std::string(36, 'B'));
    EXPECT_EQ(At(15, 50, 29), std::string(29, ' '));
    EXPECT_EQ(At(11, 58, 20), std::string(20, 'L'));
    EXPECT_EQ(At(11, 78, 2), " |");
}

TEST_F(DisplayTest, ControlBytesShowAsPlaceholder) {
    UserRecord r = FullCaller();
    SET_TEXT(r, Name, "Bad\033[2JGuy\x7f");
    SET_TEXT(r, City, "Tab\tBell\a\xc8\xff");  // bytes from 128 up go out as they are
    SET_TEXT(r, LastCalled, "\x01\x1f stamp");
    ShowRecord(r, 1, {false, false});
    EXPECT_EQ(ConsoleOutput().find("\033[2J"), std::string::npos);
    EXPECT_EQ(ConsoleOutput().find('\a'), std::string::npos);
    EXPECT_EQ(ConsoleOutput().find('\t'), std::string::npos);
    FeedScreen(screen, ConsoleOutput());
    EXPECT_EQ(At(13, 14, 12), "Bad?[2JGuy? ");
    EXPECT_EQ(At(15, 14, 12), "Tab?Bell?\xc8\xff ");
    EXPECT_EQ(At(11, 58, 20), "            ?? stamp");
}

}  // namespace

namespace {

// The record's state on row 10, with the record number, as the form tells
// it: changed while its bytes differ from the record as read, marked by
// the delete bit alone. Each marker comes and goes with its state and
// leaves nothing behind.
TEST_F(DisplayTest, StateMarkersOnTheRecordRow) {
    struct Case {
        const char* name;
        bool changed;
        unsigned flags;
        std::string changedCells;  // columns 53-59
        std::string markedCells;   // columns 64-77
    } cases[] = {
        {"Clean", false, 0, "       ", "              "},
        {"Changed", true, 0, "CHANGED", "              "},
        {"Marked", false, DeletedFlag, "       ", "MARKED DELETED"},
        {"Both", true, DeletedFlag | 0x80, "CHANGED", "MARKED DELETED"},
        {"OtherBitsOnly", false, 0xFFFE, "       ", "              "},
    };
    UserRecord r = FullCaller();
    auto showForm = [&](bool changed, unsigned flags) {
        FormState form;
        TakeRecord(&form, 17, r, true);
        SetWord(form.Record.Flags, flags);
        // As read: the same bytes, or a record whose city was edited since.
        form.AsRead = form.Record;
        if (changed) SET_TEXT(form.AsRead, City, "Elsewhere");
        ShowFormRecord(form);
        FeedScreen(screen, ConsoleOutput());
        ClearConsoleOutput();
    };
    for (const Case& c : cases) {
        // Both markers up first, so a marker that is not redrawn shows.
        showForm(true, DeletedFlag);
        showForm(c.changed, c.flags);
        EXPECT_EQ(At(10, 53, 7), c.changedCells) << c.name;
        EXPECT_EQ(At(10, 64, 14), c.markedCells) << c.name;
        EXPECT_EQ(At(10, 0, 53), LabelRow("RECORD #").substr(0, 16) + "17" + std::string(35, ' '))
            << c.name;
        EXPECT_EQ(At(10, 60, 4), "    ") << c.name;
        EXPECT_EQ(At(10, 78, 2), " |") << c.name;
    }
}

// On a UTF-8 terminal the code page's characters go out as UTF-8, one
// column each, so the fields keep their widths; control bytes keep their
// placeholder.
TEST_F(DisplayTest, CodePageTextOnAUtf8Terminal) {
    UserRecord r = FullCaller();
    SET_TEXT(r, Name, "Ren\x82 M\x81ller \x85\x9b\x9f");
    SET_TEXT(r, City, "K\x94ln\x01\xc4\xff");
    std::memset(r.LastCalled, 0xB0, sizeof r.LastCalled);
    TerminalUtf8 = true;
    ShowRecord(r, 1, {false, false});
    TerminalUtf8 = false;
    TermScreen* utf8 = NewUtf8Screen();
    FeedScreen(utf8, ConsoleOutput());
    auto cells = [&](int row, int column, size_t count) {
        // Cells as UTF-8: step over whole characters to the column.
        std::string text = ScreenRowUtf8(utf8, row);
        size_t at = 0;
        auto next = [&](size_t i) {
            ++i;
            while (i < text.size() && ((unsigned char)text[i] & 0xC0) == 0x80) ++i;
            return i;
        };
        for (int c = 0; c < column; ++c) at = next(at);
        size_t end = at;
        for (size_t c = 0; c < count; ++c) end = next(end);
        return text.substr(at, end - at);
    };
    // 15 characters padded to the field's 36 columns, and the next blank.
    EXPECT_EQ(cells(13, 14, 37), "René Müller à¢ƒ" + std::string(22, ' '));
    EXPECT_EQ(cells(15, 14, 10), "Köln?─\u00a0   ");
    std::string shade;
    for (int i = 0; i < 20; ++i) shade += "░";
    EXPECT_EQ(cells(11, 58, 22), shade + " |");
    FreeScreen(utf8);
}

}  // namespace
