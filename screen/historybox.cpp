// Drawing the history view into the record box.
#include "screen/historybox.h"

#include "screen/display.h"
#include "screen/form.h"
#include "screen/screenmodel.h"
#include "screen/terminal.h"

namespace {

const int LineColumn = 2;
const int LineWidth = 76;  // from column 2 to the blank before the right edge

}  // namespace

void DrawHistoryLines(const std::vector<std::string>& lines, size_t first, size_t chosen) {
    for (int row = 0; row < HistoryRows; ++row) {
        size_t i = first + size_t(row);
        // A blank on either side, inside the box's edges.
        MoveCursor(HistoryTopRow + row, LineColumn - 1);
        PutChar(' ');
        if (i < lines.size()) {
            if (i == chosen) SetReverse(true);
            PutFieldText(lines[i].data(), lines[i].size(), LineWidth, false);
            if (i == chosen) SetReverse(false);
        } else {
            for (int c = 0; c < LineWidth; ++c) PutChar(' ');
        }
        PutChar(' ');
    }
}

void DrawRecordBoxTitle(const char* title) {
    DrawBox(9, 20);
    MoveCursor(20, 30);
    PutChar(' ');
    PutString(title);
    PutChar(' ');
}
