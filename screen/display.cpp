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
    // Reached only when no table entry has this level; eight question marks fill the same columns
    // as a padded name.
    PutString("????????");
}

// Pads each value to its box's width, so a shorter value wipes out a longer one left from the
// record shown before.
void ShowField(const BoxField& box, const UserRecord& record, uint16_t number) {
    MoveCursor(box.Row, box.Column);
    // The number comes from the caller and not from the record's bytes, so it is written before a
    // record field is looked up.
    if (box.Kind == BoxRecordNumber) {
        PrintFormatted("%-*u", box.Width, unsigned(number));
        return;
    }
    const RecordField& field = *BoxRecordField(box);
    const char* text = (const char*)FieldBytes(field, record);
    switch (box.Kind) {
    case BoxRecordNumber: break;
    case BoxStamp: PutFieldText(text, field.Size, box.Width, true); break;
    case BoxNumber: PrintFormatted("%-*u", box.Width, unsigned(FieldWord(field, record))); break;
    case BoxText: PutFieldText(text, field.Size, box.Width, false); break;
    case BoxPassword:
        // Only the first byte is tested: a password of any length shows as eight stars, an empty
        // one as blanks.
        PrintFormatted("%-*s", box.Width, text[0] ? "********" : "");
        break;
    case BoxKilobytes:
        // The K takes the last column: 12 in a width of 5 gives "  12K".
        PrintFormatted("%*uK", box.Width - 1, unsigned(FieldWord(field, record)));
        break;
    case BoxMoney: {
        char money[16];
        FormatMoney(money, sizeof money, int16_t(FieldWord(field, record)));
        PrintFormatted("%-*s", box.Width, money);
        break;
    }
    case BoxPrivilege: PutPrivilege(int16_t(FieldWord(field, record))); break;
    }
}

}  // namespace

void PutCallerByte(unsigned char c) { PutTextByte(c < 32 || c == 127 ? (unsigned char)PlaceholderChar : c); }

// The size is checked before the byte is read, so a field filled to its end needs no closing zero.
// At most 63 bytes are shown, and text longer than width is not cut.
void PutFieldText(const char* field, size_t size, int width, bool rightAlign) {
    size_t n = 0;
    while (n < size && n < 63 && field[n]) ++n;
    int pad = width > int(n) ? width - int(n) : 0;
    if (rightAlign)
        for (int i = 0; i < pad; ++i) PutChar(' ');
    for (size_t i = 0; i < n; ++i) PutCallerByte((unsigned char)field[i]);
    if (!rightAlign)
        for (int i = 0; i < pad; ++i) PutChar(' ');
}

int FormatMoney(char* dest, size_t size, int16_t cents) {
    // Widened before the sign is turned, so -32768 becomes 32768 and prints as "-$327.68".
    long amount = cents;
    const char* sign = amount < 0 ? "-" : "";
    if (amount < 0) amount = -amount;
    // Amounts below $100.00 keep seven columns, like the largest positive.
    const char* pad = amount < 1000 ? "  " : amount < 10000 ? " " : "";
    // 999 cents gives "$9.99" and two blanks, 1000 gives "$10.00" and one, both seven columns; a
    // minus sign adds an eighth.
    int n = std::snprintf(dest, size, "%s$%ld.%02ld%s", sign, amount / 100, amount % 100, pad);
    if (n < 0 && size > 0) dest[0] = 0;
    return n < 0 ? 0 : int(std::strlen(dest));
}

void ShowRecord(const UserRecord& record, uint16_t number, RecordState state) {
    for (int i = 0; i < RecordBoxFields; ++i) {
        // The whole width the value covers, so the focus reads as one bar.
        if (i == state.Focus) SetReverse(true);
        ShowField(RecordBox[i], record, number);
        if (i == state.Focus) SetReverse(false);
    }
    // Both in one piece, blanks for a state that is off, so no earlier
    // marker stays behind.
    MoveCursor(RecordStateRow, ChangedColumn);
    // Both strings are eleven characters, so the next one starts at column 53 + 11 = 64,
    // MarkedColumn, without a cursor move.
    PutString(state.Changed ? "CHANGED    " : "           ");
    PutString(state.Marked ? "MARKED DELETED" : "              ");
}
