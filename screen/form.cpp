// Form drawing and the status line.
#include "screen/form.h"

#include <cstring>

#include "screen/terminal.h"
#include "system/clock.h"

namespace {

const char* const SummaryLines[] = {
    "+ ... Next          - ... Previous    B ... Beginning     Z ... End",
    "N ... Name          C ... City        P ... Password      V ... Privelege",
    "F ... Find a Name   D ... Delete      O ... Delete Old    ! ... Purge Deleted",
    "M ... Msg Area      K ... File Area   A ... Pick Recd #   $ ... Set Credit",
    "E ... Enter New     Q ... Quit        ? ... Help",
};

const char* const FieldLabels[] = {
    "RECORD #",
    "FIRST CALLED:                        LAST CALLED:",
    "TIMES CALLED:",
    "NAME:",
    "PASSWORD:",
    "CITY:",
    "MSG AREA:         FILE AREA:",
    "UPLOADED:         DOWNLOADED:",
    "CREDIT:           DEBIT",
    "PRIVELEGE:",
};

char LastStatus[256] = "";  // the status line's message, for a redraw

const uint64_t ProgressIntervalMillis = 33;
uint64_t LastProgressMillis = 0;
bool ProgressShown = false;        // this walk has drawn a message
const char* PendingFormat = nullptr;  // the newest message held back, or none
unsigned PendingNumber = 0;

void DrawProgress(const char* format, unsigned number) {
    char message[60];
    FormatString(message, sizeof message, format, number);
    ShowStatus(message);
}

}  // namespace

void DrawBox(int top, int bottom) {
    const TerminalGeometryRecord& g = TerminalGeometry;
    int left = 0, right = g.Columns - 1;
    MoveCursor(top, left);
    for (int i = left; i < right; ++i) PutChar(g.Horizontal);
    MoveCursor(bottom, left);
    for (int i = left; i < right; ++i) PutChar(g.Horizontal);
    for (int r = top; r <= bottom; ++r) {
        MoveCursor(r, left);
        PutChar(g.Vertical);
        MoveCursor(r, right);
        PutChar(g.Vertical);
    }
    MoveCursor(top, left);
    PutChar(g.TopLeft);
    MoveCursor(top, right);
    PutChar(g.TopRight);
    MoveCursor(bottom, right);
    PutChar(g.BottomRight);
    MoveCursor(bottom, left);
    PutChar(g.BottomLeft);
}

void DrawForm() {
    for (int i = 0; i < 5; ++i) {
        MoveCursor(2 + i, 2);
        PutString(SummaryLines[i]);
    }
    MoveCursor(7, 47);
    PutString("Zarn's SYSOP Utility 10 July 84");
    DrawBox(1, 8);
    MoveCursor(8, 30);
    PutString(" COMMANDS ");
    MoveCursor(9, 0);
    for (int row = 9; row < TerminalGeometry.BottomRow; ++row) {
        EraseToEndOfLine();
        PutChar('\n');
    }
    for (int i = 0; i < 10; ++i) {
        MoveCursor(10 + i, 8);
        PutString(FieldLabels[i]);
    }
    DrawBox(9, 20);
    MoveCursor(20, 30);
    PutString(" USER RECORD ");
}

void ShowStatus(const char* text) {
    if (text != LastStatus) {
        std::strncpy(LastStatus, text, sizeof LastStatus - 1);
        LastStatus[sizeof LastStatus - 1] = 0;
    }
    MoveCursor(1, 10);
    PutChar(' ');
    PutString(text);
    PutChar(' ');
    // Dashes up to the corner, however long the last message was: a failure
    // naming a file can be longer than 29 dashes can cover.
    int column = 12 + int(std::strlen(text));
    for (; column < TerminalGeometry.Columns - 1; ++column) PutChar(TerminalGeometry.Horizontal);
}

void ShowLastStatus() { ShowStatus(LastStatus); }

void ResetProgress() {
    ProgressShown = false;
    PendingFormat = nullptr;
}

bool ShowProgress(const char* format, unsigned number) {
    uint64_t now = ElapsedMillis();
    if (ProgressShown && now - LastProgressMillis < ProgressIntervalMillis) {
        // Formatted only if it is ever drawn: most never are.
        PendingFormat = format;
        PendingNumber = number;
        return false;
    }
    ProgressShown = true;
    LastProgressMillis = now;
    PendingFormat = nullptr;
    DrawProgress(format, number);
    return true;
}

void FinishProgress() {
    if (PendingFormat) DrawProgress(PendingFormat, PendingNumber);
    PendingFormat = nullptr;
}
