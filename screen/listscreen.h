// The caller list's screen: on row 0 what is shown (or a message), a
// header on row 1, one caller a line on rows 2 to 22 with the highlighted
// one in reverse video, and the keys on row 23. Which callers, in which
// order, is the caller's; this draws the lines it is handed, each within
// the 80 columns, into the screen model.
#ifndef SYSOP_SCREEN_LISTSCREEN_H
#define SYSOP_SCREEN_LISTSCREEN_H

#include <cstddef>
#include <cstdint>

const int ListFirstRow = 2;   // the first caller's row
const int ListRows = 21;      // callers on one screen, rows 2 to 22

struct ListDate {
    int Year;   // e.g. 2026
    int Month;  // 1 to 12
    int Day;
};

// What one line shows.
struct ListLine {
    uint16_t Number;
    bool Marked;
    const char* Name;  // the name's characters (code page 437), NameLength of them
    size_t NameLength;
    const char* City;
    size_t CityLength;
    int16_t Privilege;
    bool HasLastCall;
    ListDate LastCall;
    uint16_t TimesCalled;
};

// The widths of the name and city columns, and the blanks between columns.
struct ListColumns {
    int Name;
    int City;
    int Gap;
};

// Columns for names and cities of at most these lengths: each as wide as
// its longest, two blanks apart when that fits the line and one when only
// that does; else the city is cut first, down to a third of their room,
// then the name.
ListColumns FitListColumns(size_t longestName, size_t longestCity);

// Row 0: text, cut at the last column (code page 437 bytes, as typed).
void DrawListTop(const char* text);

// Rows 1 and 23: the header over the columns, and the keys.
void DrawListFrame(const ListColumns& columns);

// One caller on row, in reverse video over the whole row when
// highlighted; a row with no caller is blank.
void DrawListLine(int row, const ListLine& line, const ListColumns& columns, bool highlighted);
void DrawBlankListLine(int row);

#endif
