// The caller list's screen. Every line is laid out from the same column
// widths as the header, so the two always agree; a highlighted line is in
// reverse video to the last column, drawn as blanks since erased cells are
// plain.
#include "screen/listscreen.h"

#include <algorithm>
#include <cstring>

#include "screen/charset.h"
#include "screen/display.h"
#include "screen/terminal.h"
#include "userfile/fields.h"
#include "userfile/stamp.h"

namespace {

const int NumberWidth = 5;     // 65535
const int PrivilegeWidth = 10;  // "Priveleged"
const int DateWidth = 9;       // "24 Dec 26"
const int CallsWidth = 5;      // 65535
const int Gaps = 5;            // between the six columns, the mark going with the number
const int MinTextWidth = 4;    // as wide as "Name" and "City"

// Everything on a line but the name and the city, gap blanks between
// columns.
int FixedColumns(int gap) { return NumberWidth + 1 + Gaps * gap + PrivilegeWidth + DateWidth + CallsWidth; }

// The room for the name and the city together.
int TextRoom(int gap) { return FormColumns - FixedColumns(gap); }

const char Keys[] = "Enter Open  Esc Back  / Where  F Find  N # L T Sort  D U Mark";

// Callers' text in width columns and gap blanks after them: at most width
// characters, control bytes as the placeholder.
void PutCut(const char* text, size_t length, int width, int gap) {
    int shown = 0;
    for (size_t i = 0; i < length && shown < width; ++i, ++shown) PutCallerByte((unsigned char)text[i]);
    for (; shown < width + gap; ++shown) PutChar(' ');
}

void PutPadded(const char* text, int width) { PrintFormatted("%-*s", width, text); }

}  // namespace

ListColumns FitListColumns(size_t longestName, size_t longestCity) {
    int name = std::max(MinTextWidth, int(std::min<size_t>(longestName, FormColumns)));
    int city = std::max(MinTextWidth, int(std::min<size_t>(longestCity, FormColumns)));
    if (name + city <= TextRoom(2)) return {name, city, 2};
    int room = TextRoom(1);
    if (name + city > room) {
        city = std::max(room - name, std::min(city, room / 3));
        name = room - city;
    }
    return {name, city, 1};
}

void DrawListTop(const char* text) {
    MoveCursor(0, 0);
    int columns = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p && columns < TerminalGeometry.Columns; ++p, ++columns)
        PutCallerByte(*p);
    if (columns < TerminalGeometry.Columns) EraseToEndOfLine();
}

void DrawListFrame(const ListColumns& columns) {
    MoveCursor(1, 0);
    int gap = columns.Gap;
    PrintFormatted("%*s ", NumberWidth, "Recd");
    PutPadded("", gap);
    PutPadded("Name", columns.Name + gap);
    PutPadded("City", columns.City + gap);
    PutPadded("Privilege", PrivilegeWidth + gap);
    PutPadded("Last call", DateWidth + gap);
    PrintFormatted("%*s", CallsWidth, "Calls");
    // A full line leaves the cursor on its last cell, which an erase would take.
    if (FixedColumns(gap) + columns.Name + columns.City < TerminalGeometry.Columns) EraseToEndOfLine();
    MoveCursor(TerminalGeometry.BottomRow, 0);
    PutString(Keys);
    EraseToEndOfLine();
}

void DrawListLine(int row, const ListLine& line, const ListColumns& columns, bool highlighted) {
    MoveCursor(row, 0);
    SetReverse(highlighted);
    int gap = columns.Gap;
    PrintFormatted("%*u%c", NumberWidth, unsigned(line.Number), line.Marked ? '*' : ' ');
    PutPadded("", gap);
    PutCut(line.Name, line.NameLength, columns.Name, gap);
    PutCut(line.City, line.CityLength, columns.City, gap);
    if (const char* level = PrivilegeName(line.Privilege))
        PutPadded(level, PrivilegeWidth + gap);
    else
        PrintFormatted("%-*d", PrivilegeWidth + gap, int(line.Privilege));
    if (line.HasLastCall && line.LastCall.Month >= 1 && line.LastCall.Month <= 12)
        PrintFormatted("%02d %.3s %02d", line.LastCall.Day, MonthTable[line.LastCall.Month - 1].Name,
                       line.LastCall.Year % 100);
    else
        PutPadded("", DateWidth);
    PutPadded("", gap);
    PrintFormatted("%*u", CallsWidth, unsigned(line.TimesCalled));
    int end = FixedColumns(gap) + columns.Name + columns.City;
    if (highlighted)
        for (int column = end; column < TerminalGeometry.Columns; ++column) PutChar(' ');
    else if (end < TerminalGeometry.Columns)
        EraseToEndOfLine();
    SetReverse(false);
}

void DrawBlankListLine(int row) {
    MoveCursor(row, 0);
    EraseToEndOfLine();
}
