// Record display.
#include "screen/display.h"

#include <cstring>

#include "screen/terminal.h"
#include "userfile/record.h"

namespace {

const char* PrivilegeText(int16_t level) {
    switch (level) {
    case Twit: return "Twit    ";
    case Disgrace: return "Disgrace";
    case Normal: return "Normal  ";
    case Priveleged: return "Privel  ";
    case Extra: return "Extra   ";
    case Sysop: return "Sysop   ";
    default: return "????????";
    }
}

// Columns the last amount took at the credit and debit places, so a shorter
// one can cover what a longer one left.
int MoneyWidth[2] = {7, 7};

void ShowMoneyAt(int place, int row, int column, int16_t amount) {
    MoveCursor(row, column);
    int width = ShowMoney(amount);
    for (int i = width; i < MoneyWidth[place]; ++i) PutChar(' ');
    MoneyWidth[place] = width;
}

}  // namespace

void PutFieldText(const char* field, size_t size, int width, bool rightAlign) {
    char text[64];
    size_t n = 0;
    while (n < size && n < sizeof text - 1 && field[n]) {
        unsigned char c = (unsigned char)field[n];
        // Caller-written control bytes could steer the sysop's terminal.
        text[n] = (c < 32 || c == 127) ? PlaceholderChar : char(c);
        ++n;
    }
    text[n] = 0;
    if (rightAlign)
        PrintFormatted("%*s", width, text);
    else
        PrintFormatted("%-*s", width, text);
}

int ShowMoney(int16_t amount) {
    int columns = 0;
    long cents = amount;
    if (cents < 0) {
        PutChar('-');
        cents = -cents;
        columns = 1;
    }
    unsigned dollars = unsigned(cents / 100), rest = unsigned(cents % 100);
    char digits[12];
    FormatString(digits, sizeof digits, "$%u.", dollars);
    PrintFormatted("%s", digits);
    columns += int(std::strlen(digits));
    if (rest < 10) {
        PutChar('0');
        ++columns;
    }
    PrintFormatted("%u", rest);
    columns += rest < 10 ? 1 : 2;
    if (cents < 10000) {
        PutChar(' ');
        ++columns;
    }
    if (cents < 1000) {
        PutChar(' ');
        ++columns;
    }
    return columns;
}

void ShowRecord() {
    const UserRecord& r = RecordBuffer;
    MoveCursor(10, 16);
    PrintFormatted("%-5u", unsigned(CurrentRecord));
    MoveCursor(11, 21);
    PutFieldText(r.FirstCalled, sizeof r.FirstCalled, 20, true);
    MoveCursor(11, 58);
    PutFieldText(r.LastCalled, sizeof r.LastCalled, 20, true);
    MoveCursor(12, 22);
    PrintFormatted("%-5u", unsigned(Word(r.TimesCalled)));
    MoveCursor(13, 14);
    PutFieldText(r.Name, sizeof r.Name, 36, false);
    MoveCursor(14, 18);
    PrintFormatted("%s", r.Password[0] ? "********            " : "                    ");
    MoveCursor(15, 14);
    PutFieldText(r.City, sizeof r.City, 36, false);
    MoveCursor(16, 18);
    PrintFormatted("%-5u", unsigned(Word(r.MsgArea)));
    MoveCursor(16, 37);
    PrintFormatted("%-5u", unsigned(Word(r.FileArea)));
    MoveCursor(17, 18);
    PrintFormatted("%6uK", unsigned(Word(r.UploadedK)));
    MoveCursor(17, 38);
    PrintFormatted("%6uK", unsigned(Word(r.DownloadedK)));
    ShowMoneyAt(0, 18, 16, SignedWord(r.Credit));
    ShowMoneyAt(1, 18, 32, SignedWord(r.Debit));
    MoveCursor(19, 19);
    PutString(PrivilegeText(SignedWord(r.Privilege)));
}
