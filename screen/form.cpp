// Form drawing and the status line.
#include "screen/form.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/recordbox.h"
#include "screen/terminal.h"
#include "system/clock.h"

namespace {

char LastStatus[256] = "";  // the status line's message, for a redraw

const uint64_t ProgressIntervalMillis = 33;
uint64_t LastProgressMillis = 0;
bool ProgressShown = false;        // this walk has drawn a message
bool ProgressDueNow = true;        // the last ProgressDue said a message may be drawn
uint64_t ProgressNow = 0;          // the clock when it said so
const char* PendingFormat = nullptr;  // the newest message held back, or none
unsigned PendingNumber = 0;

// Columns of the status line a message may take: it starts behind a blank
// in column 11 and keeps a blank before the corner.
int StatusRoom() { return TerminalGeometry.Columns - 13; }

// The summary, row by row and left to right. A label that starts where
// the last one's width ended continues the run without a cursor move;
// the columns between labels that do not meet are left as they were.
void DrawPanel(const PanelLabel* labels, size_t count) {
    std::vector<PanelLabel> sorted;
    for (size_t i = 0; i < count; ++i)
        if (labels[i].Text && labels[i].Row > 0) sorted.push_back(labels[i]);
    std::sort(sorted.begin(), sorted.end(), [](const PanelLabel& a, const PanelLabel& b) {
        return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
    });
    int row = -1, column = -1;
    for (const PanelLabel& label : sorted) {
        if (label.Row != row || label.Column != column) MoveCursor(label.Row, label.Column);
        row = label.Row;
        PutString(label.Text);
        int length = int(std::strlen(label.Text));
        for (int i = length; i < label.Width; ++i) PutChar(' ');
        column = label.Column + std::max(length, label.Width);
    }
}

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

void DrawForm(const PanelLabel* labels, size_t count) {
    DrawPanel(labels, count);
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

void AddToStatus(const char* note) {
    char text[sizeof LastStatus];
    int room = StatusRoom(), noteLength = int(std::strlen(note));
    int keep = std::min(int(std::strlen(LastStatus)), std::max(0, room - noteLength - 2));
    if (keep == 0)
        std::snprintf(text, sizeof text, "%s", note);
    else
        std::snprintf(text, sizeof text, "%.*s; %s", keep, LastStatus, note);
    ShowStatus(text);
}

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
