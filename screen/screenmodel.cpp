// The screen model: the 24 x 80 cells the editor has drawn beside the cells
// the terminal shows. Drawing changes only the drawn cells, moving its cursor
// by the terminal's own rules (a character in the last column wraps the next
// one, a line feed on the bottom row scrolls), so the cells come out as the
// terminal would have shown the same bytes. SendScreen then sends what
// differs; a whole send is the same diff against a cleared terminal. Keys
// and the console's events are the key reader's (terminal.cpp).
#include "screen/screenmodel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "screen/charset.h"
#include "screen/terminal.h"
#include "system/console.h"

namespace {

const int Rows = 24, Columns = 80;

struct Cell {
    char Bytes[4];   // as sent: one byte, or the bytes of one UTF-8 character
    uint8_t Length;  // 1 to 4
    bool Reverse;    // drawn in reverse video
};

const Cell Blank = {{' ', 0, 0, 0}, 1, false};

bool Same(const Cell& a, const Cell& b) {
    return a.Length == b.Length && a.Reverse == b.Reverse &&
           std::memcmp(a.Bytes, b.Bytes, a.Length) == 0;
}

Cell Drawn[Rows][Columns];
Cell Shown[Rows][Columns];
bool RowTouched[Rows];  // drawn into since the last send: may differ from what is shown
bool AnyTouched = false;
bool WholeDue = true;  // what the terminal shows is unknown: clear it and send every cell
bool Held = false;     // nothing is sent but bells

// The drawing cursor, where the terminal's would be after the same bytes.
int CursorRow = 0, CursorColumn = 0;
bool WrapPending = false;  // the last character went into the last column
bool ReverseOn = false;
int LastRow = 0, LastColumn = 0;  // the cell the last character went into
int ContinuationsDue = 0;         // bytes of that UTF-8 character still to come
int BellsDue = 0;

// The terminal as the sent bytes left it.
struct TerminalState {
    int Row, Column;
    bool Wrapped;  // at the last column, with the next character to wrap
    bool Reverse;
};
TerminalState Term = {0, 0, false, false};

// One send gathers in the console's buffer and leaves in one write at
// its flush.
void Emit(const char* bytes, size_t count) { ConsoleWrite(bytes, count); }

void Emit(const char* text) { Emit(text, std::strlen(text)); }

void EmitNumbered(const char* format, int a, int b = 0) {
    char text[24];
    int n = std::snprintf(text, sizeof text, format, a, b);
    if (n > 0) Emit(text, size_t(n));
}

void Touch(int row) {
    RowTouched[row] = true;
    AnyTouched = true;
}

void BlankRow(Cell* row) {
    for (int c = 0; c < Columns; ++c) row[c] = Blank;
}

void LineFeed() {
    if (CursorRow < Rows - 1) {
        ++CursorRow;
        return;
    }
    std::memmove(&Drawn[0], &Drawn[1], sizeof Drawn[0] * (Rows - 1));
    BlankRow(Drawn[Rows - 1]);
    for (int r = 0; r < Rows; ++r) Touch(r);
}

// One byte drawn at the cursor, as a terminal takes it.
void DrawByte(unsigned char c) {
    if (ContinuationsDue > 0 && (c & 0xC0) == 0x80) {
        Cell& cell = Drawn[LastRow][LastColumn];
        cell.Bytes[cell.Length++] = char(c);
        --ContinuationsDue;
        Touch(LastRow);
        return;
    }
    ContinuationsDue = 0;
    switch (c) {
        case 7: ++BellsDue; return;
        case 8:
            if (CursorColumn > 0) --CursorColumn;
            WrapPending = false;
            return;
        case 9:
            CursorColumn = CursorColumn / 8 * 8 + 8;
            if (CursorColumn > Columns - 1) CursorColumn = Columns - 1;
            WrapPending = false;
            return;
        case 10:
            WrapPending = false;
            LineFeed();
            return;
        case 13:
            CursorColumn = 0;
            WrapPending = false;
            return;
        default: break;
    }
    // Any other control byte would steer the terminal: it draws nothing.
    if (c < 32 || c == 127) return;
    if (WrapPending) {
        WrapPending = false;
        CursorColumn = 0;
        LineFeed();
    }
    Cell& cell = Drawn[CursorRow][CursorColumn];
    cell.Bytes[0] = char(c);
    cell.Length = 1;
    cell.Reverse = ReverseOn;
    Touch(CursorRow);
    LastRow = CursorRow;
    LastColumn = CursorColumn;
    if (TerminalUtf8 && c >= 0xC2 && c <= 0xF4) ContinuationsDue = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    if (CursorColumn == Columns - 1)
        WrapPending = true;
    else
        ++CursorColumn;
}

void SendCell(int row, int column);
size_t ResendCost(int row, int from, int to);

// Whether the cells from..to-1 of row are shown as drawn, in normal video
// as the terminal is: sending them again moves the cursor over them.
bool PlainAndShown(int row, int from, int to) {
    if (Term.Reverse) return false;
    for (int c = from; c < to; ++c)
        if (Drawn[row][c].Reverse || !Same(Drawn[row][c], Shown[row][c])) return false;
    return true;
}

// Puts the terminal's cursor at row, column by the shortest sequence that
// is sure to get there.
void SendCursorTo(int row, int column) {
    if (!Term.Wrapped && Term.Row == row) {
        int step = column - Term.Column;
        if (step == 0) return;
        if (column == 0) {
            Emit("\r", 1);
        } else if (step == -1) {
            Emit("\b", 1);
        } else if (step > 0) {
            const size_t moveCost = step < 10 ? 4 : 5;
            if (PlainAndShown(row, Term.Column, column) &&
                ResendCost(row, Term.Column, column) <= moveCost) {
                for (int c = Term.Column; c < column; ++c) SendCell(row, c);
                return;
            }
            EmitNumbered("\033[%dC", step);
        } else {
            EmitNumbered("\033[%dD", -step);
        }
    } else if (!Term.Wrapped && row == Term.Row + 1 && column == 0) {
        Emit("\r\n", 2);  // never on the bottom row, where a line feed would scroll
    } else {
        EmitNumbered("\033[%d;%df", row + 1, column + 1);
    }
    Term.Row = row;
    Term.Column = column;
    Term.Wrapped = false;
}

void SendVideo(bool reverse) {
    if (Term.Reverse == reverse) return;
    Emit(reverse ? "\033[7m" : "\033[m");
    Term.Reverse = reverse;
}

void SendCell(int row, int column) {
    const Cell& cell = Drawn[row][column];
    SendVideo(cell.Reverse);
    Emit(cell.Bytes, cell.Length);
    Shown[row][column] = cell;
    if (column == Columns - 1) {
        Term.Wrapped = true;
    } else {
        Term.Column = column + 1;
    }
}

// What it costs to send cells from..to-1 again instead of moving over them.
size_t ResendCost(int row, int from, int to) {
    size_t cost = 0;
    bool reverse = Term.Reverse;
    for (int c = from; c < to; ++c) {
        const Cell& cell = Drawn[row][c];
        if (cell.Reverse != reverse) cost += 4;
        reverse = cell.Reverse;
        cost += cell.Length;
    }
    return cost;
}

// The cells of row that differ from what is shown, as runs of text after
// cursor moves. Blanks at the end of the row go out as one erase when that
// is shorter.
void SendRow(int row) {
    const Cell* drawn = Drawn[row];
    Cell* shown = Shown[row];
    int last = Columns - 1;
    while (last >= 0 && Same(drawn[last], shown[last])) --last;
    if (last < 0) return;
    int tail = Columns;  // the drawn row is plain blanks from here on
    while (tail > 0 && Same(drawn[tail - 1], Blank)) --tail;
    bool erase = false;
    if (last >= tail) {
        int differing = 0;
        for (int c = tail; c < Columns; ++c)
            if (!Same(drawn[c], shown[c])) ++differing;
        erase = differing > 4;  // the erase's own four bytes
    }
    int end = erase ? tail : last + 1;
    int c = 0;
    while (c < end) {
        if (Same(drawn[c], shown[c])) {
            ++c;
            continue;
        }
        SendCursorTo(row, c);
        while (c < end) {
            if (!Same(drawn[c], shown[c])) {
                SendCell(row, c++);
                continue;
            }
            int gap = c;
            while (gap < end && Same(drawn[gap], shown[gap])) ++gap;
            // A short stretch of cells already shown is cheaper to send
            // again than a cursor move over it.
            if (gap == end || ResendCost(row, c, gap) > 4) {
                c = gap;
                break;
            }
            while (c < gap) SendCell(row, c++);
        }
    }
    if (erase) {
        SendCursorTo(row, tail);
        SendVideo(false);
        Emit("\033[0K", 4);
        for (int k = tail; k < Columns; ++k) shown[k] = Blank;
    }
}

}  // namespace

void ResetScreen() {
    for (int r = 0; r < Rows; ++r) BlankRow(Drawn[r]);
    for (int r = 0; r < Rows; ++r) Touch(r);
    CursorRow = CursorColumn = 0;
    WrapPending = false;
    ReverseOn = false;
    ContinuationsDue = 0;
    BellsDue = 0;
    Held = false;
    WholeDue = true;
}

void HoldScreen(bool held) {
    if (Held && !held) WholeDue = true;
    Held = held;
}

void SendWholeScreen() { WholeDue = true; }

void SendScreen() {
    // Bells first: each answers a key read before what follows was drawn.
    for (; BellsDue > 0; --BellsDue) Emit("\a", 1);
    if (!Held) {
        if (WholeDue) {
            Term.Reverse = true;  // the terminal may be in either mode: say which
            SendVideo(false);
            Emit("\033[1;1f\033[2J");
            for (int r = 0; r < Rows; ++r) BlankRow(Shown[r]);
            for (int r = 0; r < Rows; ++r) RowTouched[r] = true;
            AnyTouched = true;
            Term = {0, 0, false, false};
            WholeDue = false;
        }
        // The cursor's own row last, so the cursor is most often left near
        // where it has to go.
        if (AnyTouched) {
            for (int r = 0; r < Rows; ++r)
                if (RowTouched[r] && r != CursorRow) SendRow(r);
            if (RowTouched[CursorRow]) SendRow(CursorRow);
            for (int r = 0; r < Rows; ++r) RowTouched[r] = false;
            AnyTouched = false;
        }
        // Normal video between sends, so that whatever writes to the
        // terminal next (the shell, after a stop or the end) starts plain.
        SendVideo(false);
        // A cursor that waits to wrap stays in the last column.
        if (!(WrapPending && Term.Wrapped && Term.Row == CursorRow && CursorColumn == Columns - 1))
            SendCursorTo(CursorRow, CursorColumn);
    }
    ConsoleFlush();
}

void MoveCursor(int row, int column) {
    CursorRow = row < 0 ? 0 : row > Rows - 1 ? Rows - 1 : row;
    CursorColumn = column < 0 ? 0 : column > Columns - 1 ? Columns - 1 : column;
    WrapPending = false;
    ContinuationsDue = 0;
}

void EraseToEndOfLine() {
    for (int c = CursorColumn; c < Columns; ++c) Drawn[CursorRow][c] = Blank;
    Touch(CursorRow);
    WrapPending = false;
    ContinuationsDue = 0;
}

void ClearScreen() {
    for (int r = 0; r < Rows; ++r) {
        BlankRow(Drawn[r]);
        Touch(r);
    }
    MoveCursor(0, 0);
}

void SetReverse(bool on) { ReverseOn = on; }

void PutChar(unsigned char c) { DrawByte(c); }

void PutString(const char* text) {
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if (*p == '\n') DrawByte('\r');
        DrawByte((unsigned char)(*p & 0x7F));
    }
}

void PrintFormatted(const char* format, ...) {
    char buffer[500];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    for (const unsigned char* p = (const unsigned char*)buffer; *p; ++p) DrawByte(*p);
}
