// Record display, field by field from the record box's table.
#include "screen/display.h"

#include <cstdio>
#include <cstring>

#include "screen/charset.h"
#include "screen/recordbox.h"
#include "screen/terminal.h"
#include "userfile/fields.h"

namespace {

// The level's short name in the record box's eight columns.
void PutPrivilege(int16_t level) {
    for (size_t i = 0; i < PrivilegeLevelCount; ++i)
        if (PrivilegeLevels[i].Level == level) {
            PrintFormatted("%-8s", PrivilegeLevels[i].ShortName);
            return;
        }
    PutString("????????");
}

uint16_t WordAt(const UserRecord& record, const BoxField& field) {
    const unsigned char* bytes = (const unsigned char*)&record + field.Offset;
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

void ShowField(const BoxField& field, const UserRecord& record, uint16_t number) {
    const char* text = (const char*)&record + field.Offset;
    MoveCursor(field.Row, field.Column);
    switch (field.Kind) {
    case BoxRecordNumber: PrintFormatted("%-*u", field.Width, unsigned(number)); break;
    case BoxStamp: PutFieldText(text, field.Size, field.Width, true); break;
    case BoxNumber: PrintFormatted("%-*u", field.Width, unsigned(WordAt(record, field))); break;
    case BoxText: PutFieldText(text, field.Size, field.Width, false); break;
    case BoxPassword:
        PrintFormatted("%-*s", field.Width, text[0] ? "********" : "");
        break;
    case BoxKilobytes:
        PrintFormatted("%*uK", field.Width - 1, unsigned(WordAt(record, field)));
        break;
    case BoxMoney: {
        char money[16];
        FormatMoney(money, sizeof money, int16_t(WordAt(record, field)));
        PrintFormatted("%-*s", field.Width, money);
        break;
    }
    case BoxPrivilege: PutPrivilege(int16_t(WordAt(record, field))); break;
    }
}

}  // namespace

void PutFieldText(const char* field, size_t size, int width, bool rightAlign) {
    size_t n = 0;
    while (n < size && n < 63 && field[n]) ++n;
    int pad = width > int(n) ? width - int(n) : 0;
    if (rightAlign)
        for (int i = 0; i < pad; ++i) PutChar(' ');
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)field[i];
        // Caller-written control bytes could steer the sysop's terminal.
        PutTextByte((c < 32 || c == 127) ? (unsigned char)PlaceholderChar : c);
    }
    if (!rightAlign)
        for (int i = 0; i < pad; ++i) PutChar(' ');
}

int FormatMoney(char* dest, size_t size, int16_t cents) {
    long amount = cents;
    const char* sign = amount < 0 ? "-" : "";
    if (amount < 0) amount = -amount;
    // Amounts below $100.00 keep seven columns, like the largest positive.
    const char* pad = amount < 1000 ? "  " : amount < 10000 ? " " : "";
    int n = std::snprintf(dest, size, "%s$%ld.%02ld%s", sign, amount / 100, amount % 100, pad);
    if (n < 0 && size > 0) dest[0] = 0;
    return n < 0 ? 0 : int(std::strlen(dest));
}

void ShowRecord(const UserRecord& record, uint16_t number, RecordState state) {
    for (int i = 0; i < RecordBoxFields; ++i) ShowField(RecordBox[i], record, number);
    // Both in one piece, blanks for a state that is off, so no earlier
    // marker stays behind.
    MoveCursor(RecordStateRow, ChangedColumn);
    PutString(state.Changed ? "CHANGED    " : "           ");
    PutString(state.Marked ? "MARKED DELETED" : "              ");
}
