// The list table. Each line is put together in a small buffer that counts
// its columns and takes nothing past the width, then goes out whole: a
// line can never run past the width, whatever the values or the width.
// On a terminal too narrow for every column the columns on the right that
// do not fit whole are left out.
#include "cli/table.h"

#include <cstdio>
#include <cstring>

#include "cli/output.h"
#include "userfile/fields.h"
#include "userfile/stamp.h"

namespace {

const char* const Headings[TableColumns] = {"Rec",  "Name",  "City",   "Priv",  "Last call",
                                            "Days", "Calls", "Credit", "Debit", "Areas"};
const bool RightAligned[TableColumns] = {true, false, false, false, false, true, true, true, true, true};
const int MinTextColumns = 4;  // a name or city cut no narrower than its heading
const char Legend[] = "* marked deleted";

// The longest value of a column other than the name and city: "-327.68",
// "65535/65535", "Priveleged".
const int CellRoom = 16;

// One line being put together. Every character shown takes one column:
// the board's code page has no wide characters.
struct Line {
    char Bytes[512];
    size_t Length = 0;
    int Columns = 0;
    int Width;
    explicit Line(int width) : Width(width) {}
    bool Full() const { return Columns >= Width || Length + 3 > sizeof Bytes; }
};

void PutChars(Line* line, const char* text, int count) {
    for (int i = 0; i < count && !line->Full(); ++i, ++line->Columns) line->Bytes[line->Length++] = text[i];
}

void PutBlanks(Line* line, int count) {
    for (int i = 0; i < count && !line->Full(); ++i, ++line->Columns) line->Bytes[line->Length++] = ' ';
}

// A text field's characters, at most maxColumns of them, control bytes as
// "?"; padded with blanks to width columns.
void PutText(Line* line, const char* field, size_t size, int width) {
    const Utf8Form* forms = Cp437Utf8Forms();
    size_t length = TextLength(field, size);
    int shown = 0;
    for (size_t i = 0; i < length && shown < width && !line->Full(); ++i, ++shown, ++line->Columns) {
        unsigned char c = (unsigned char)field[i];
        if (c < 32 || c == 127) c = '?';
        if (c < 0x80 || !TextIsUtf8) {
            line->Bytes[line->Length++] = char(c);
        } else {
            std::memcpy(line->Bytes + line->Length, forms[c].Bytes, forms[c].Length);
            line->Length += forms[c].Length;
        }
    }
    PutBlanks(line, width - shown);
}

// A value goes in whole or not at all, "25.00" never as "25": false, with
// nothing put, when it would reach past the width.
bool PutCell(Line* line, const char* text, int length, int width, bool right) {
    if (length > width) width = length;
    if (line->Columns + width > line->Width) return false;
    if (right) PutBlanks(line, width - length);
    PutChars(line, text, length);
    if (!right) PutBlanks(line, width - length);
    return true;
}

void OutLine(Line* line) {
    while (line->Length && line->Bytes[line->Length - 1] == ' ') --line->Length;
    OutBytes(line->Bytes, line->Length);
    OutChar('\n');
}

// The text of a column other than the name and city (at most CellRoom
// characters); its length.
int CellText(TableColumn column, unsigned long number, const UserRecord& r, char* text) {
    char* p = text;
    StampDate date;
    switch (column) {
    case ColumnNumber: p = PutUnsigned(p, number); break;
    case ColumnPrivilege:
        if (const char* name = PrivilegeName(SignedWord(r.Privilege))) {
            size_t n = std::strlen(name);
            std::memcpy(p, name, n);
            p += n;
        } else {
            p = PutSigned(p, SignedWord(r.Privilege));
        }
        break;
    case ColumnLastCall:
        if (!ReadStampDate(r.LastCalled, &date)) {
            *p++ = '-';
            break;
        }
        *p++ = char('0' + date.Day / 10);
        *p++ = char('0' + date.Day % 10);
        *p++ = ' ';
        std::memcpy(p, MonthTable[date.Month - 1].Name, 3);
        p += 3;
        *p++ = ' ';
        *p++ = char('0' + date.Year % 100 / 10);
        *p++ = char('0' + date.Year % 10);
        break;
    case ColumnDays:
        if (DayNumber(r.LastCalled))
            p = PutUnsigned(p, DaysBetween(r.LastCalled, TodayStamp));
        else
            *p++ = '-';
        break;
    case ColumnCalls: p = PutUnsigned(p, Word(r.TimesCalled)); break;
    case ColumnCredit: p = PutMoney(p, SignedWord(r.Credit)); break;
    case ColumnDebit: p = PutMoney(p, SignedWord(r.Debit)); break;
    case ColumnAreas:
        p = PutUnsigned(p, Word(r.MsgArea));
        *p++ = '/';
        p = PutUnsigned(p, Word(r.FileArea));
        break;
    case ColumnName:
    case ColumnCity:
    case TableColumns: break;
    }
    return int(p - text);
}

int Larger(int a, int b) { return a > b ? a : b; }

}  // namespace

void BeginTableLayout(TableLayout* layout, int width) {
    layout->Width = width;
    for (int c = 0; c < TableColumns; ++c) layout->Columns[c] = int(std::strlen(Headings[c]));
}

void MeasureTableRow(TableLayout* layout, unsigned long number, const UserRecord& r) {
    char text[CellRoom];
    for (int c = 0; c < TableColumns; ++c) {
        int length = c == ColumnName   ? int(TextLength(r.Name, sizeof r.Name))
                     : c == ColumnCity ? int(TextLength(r.City, sizeof r.City))
                                       : CellText(TableColumn(c), number, r, text);
        layout->Columns[c] = Larger(layout->Columns[c], length);
    }
}

void FitTableLayout(TableLayout* layout) {
    int* columns = layout->Columns;
    // The mark after the number, and one blank between columns.
    int fixed = 1 + (TableColumns - 1);
    for (int c = 0; c < TableColumns; ++c)
        if (c != ColumnName && c != ColumnCity) fixed += columns[c];
    int room = Larger(layout->Width - fixed, 0);
    int name = columns[ColumnName], city = columns[ColumnCity];
    if (name + city <= room) return;
    // Callers are told apart by name: the city gives way first, down to a
    // third of the room, and only then is the name cut too.
    int cityFloor = city < room / 3 ? city : room / 3;
    if (name <= room - cityFloor)
        city = room - name;
    else
        name = room - cityFloor, city = cityFloor;
    columns[ColumnName] = Larger(name, MinTextColumns);
    columns[ColumnCity] = Larger(city, MinTextColumns);
}

void OutTableHeader(const TableLayout& layout) {
    Line line(layout.Width);
    for (int c = 0; c < TableColumns; ++c) {
        if (c > 0) PutBlanks(&line, 1);
        const char* heading = Headings[c];
        if (!PutCell(&line, heading, int(std::strlen(heading)), layout.Columns[c], RightAligned[c])) break;
        if (c == ColumnNumber) PutBlanks(&line, 1);  // over the marks
    }
    OutLine(&line);
}

void OutTableRow(const TableLayout& layout, unsigned long number, const UserRecord& r) {
    char cells[TableColumns][CellRoom];
    int lengths[TableColumns] = {};
    int excess = 0;
    for (int c = 0; c < TableColumns; ++c) {
        if (c == ColumnName || c == ColumnCity) continue;
        lengths[c] = CellText(TableColumn(c), number, r, cells[c]);
        excess += Larger(lengths[c] - layout.Columns[c], 0);
    }
    int city = Larger(layout.Columns[ColumnCity] - excess, 0);
    excess -= layout.Columns[ColumnCity] - city;
    int name = Larger(layout.Columns[ColumnName] - excess, 0);

    Line line(layout.Width);
    for (int c = 0; c < TableColumns; ++c) {
        if (c > 0) PutBlanks(&line, 1);
        if (c == ColumnName)
            PutText(&line, r.Name, sizeof r.Name, name);
        else if (c == ColumnCity)
            PutText(&line, r.City, sizeof r.City, city);
        else if (!PutCell(&line, cells[c], lengths[c], layout.Columns[c], RightAligned[c]))
            break;
        if (c == ColumnNumber) PutChars(&line, Word(r.Flags) & DeletedFlag ? "*" : " ", 1);
    }
    OutLine(&line);
}

void OutTableLegend(const TableLayout& layout) {
    Line line(layout.Width);
    PutChars(&line, Legend, int(sizeof Legend - 1));
    OutLine(&line);
}
