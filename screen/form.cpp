// Form drawing and the status line.
#include "screen/form.h"

#include <cstring>

#include "screen/recordbox.h"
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

char LastStatus[256] = "";  // the status line's message, for a redraw

const uint64_t ProgressIntervalMillis = 33;
uint64_t LastProgressMillis = 0;
bool ProgressShown = false;        // this walk has drawn a message
bool ProgressDueNow = true;        // the last ProgressDue said a message may be drawn
uint64_t ProgressNow = 0;          // the clock when it said so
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
    // The keys added later fill gaps the first five lines left, so nothing
    // there moves.
    const struct {
        int Row, Column;
        const char* Text;
    } addedKeys[] = {
        {6, 58, "I ... Next Deleted"},
        {7, 2, "U ... Undelete"},
        {7, 22, "R ... Revert"},
    };
    for (const auto& key : addedKeys) {
        MoveCursor(key.Row, key.Column);
        PutString(key.Text);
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
    // Each row's labels in one pass, blanks between them.
    int row = -1, column = 0;
    for (int i = 0; i < RecordBoxFields; ++i) {
        const BoxField& field = RecordBox[i];
        if (field.Row != row) {
            row = field.Row;
            column = field.LabelColumn;
            MoveCursor(row, column);
        }
        for (; column < field.LabelColumn; ++column) PutChar(' ');
        PutString(field.Label);
        column += int(std::strlen(field.Label));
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
    ProgressDueNow = true;
    PendingFormat = nullptr;
}

bool ProgressDue() {
    uint64_t now = ElapsedMillis();
    ProgressDueNow = !ProgressShown || now - LastProgressMillis >= ProgressIntervalMillis;
    if (ProgressDueNow) ProgressNow = now;
    return ProgressDueNow;
}

bool ShowProgress(const char* format, unsigned number) {
    if (!ProgressDueNow) {
        // Formatted only if it is ever drawn: most never are.
        PendingFormat = format;
        PendingNumber = number;
        return false;
    }
    ProgressShown = true;
    ProgressDueNow = false;
    LastProgressMillis = ProgressNow;
    PendingFormat = nullptr;
    DrawProgress(format, number);
    return true;
}

void FinishProgress() {
    if (PendingFormat) DrawProgress(PendingFormat, PendingNumber);
    PendingFormat = nullptr;
}
