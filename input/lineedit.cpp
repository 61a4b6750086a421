// Line editor.
#include "input/lineedit.h"

#include <algorithm>
#include <cstring>

#include "screen/charset.h"
#include "screen/display.h"
#include "screen/terminal.h"

namespace {

const unsigned char Bell = 7;

void Echo(char c, bool masked) {
    unsigned char byte = (unsigned char)c;
    // A template can come from the file, where a caller may have left
    // control bytes that would steer the terminal.
    if (masked)
        PutChar('*');
    else
        PutCallerByte(byte);
}

// Erases the last character of the line, echoed at column. After an echo in
// the last column the terminal holds the cursor there with a wrap pending,
// and terminals differ on where a backspace then lands (xterm one column
// back, tmux in the last column), so that column is erased by its address,
// which also cancels the pending wrap everywhere.
void EraseOne(int column) {
    if (column >= TerminalGeometry.Columns - 1) {
        MoveCursor(LineRow, column);
        EraseToEndOfLine();
        return;
    }
    PutChar(8);
    PutChar(' ');
    PutChar(8);
}

}  // namespace

int16_t EditLine(char* buffer, bool masked, int startColumn, int shown) {
    // The echo must stay on the prompt's row: the status line lies below it.
    int room = TerminalGeometry.Columns - startColumn;
    int limit = room < LineLimit ? (room < 0 ? 0 : room) : LineLimit;
    int16_t position = 0;
    int start = std::min({shown, limit, int(strnlen(buffer, LineLimit))});
    while (position < start) Echo(buffer[position++], masked);
    for (;;) {
        int key = GetKey();
        if (InputEnded) break;
        switch (key) {
        case 13:
        case 10:
            buffer[position] = 0;
            return position;
        case KeyEscape:
            buffer[position] = 0;
            return LineCancelled;
        case 8:
        case 127:
        case 19:
            if (position > 0) {
                --position;
                EraseOne(startColumn + position);
            }
            break;
        case 24:
        case 21:
        case 25:
        case 3:
            while (position > 0) {
                --position;
                EraseOne(startColumn + position);
            }
            break;
        case 4:
            if (buffer[position] && position < limit) Echo(buffer[position++], masked);
            break;
        case 18:
            while (buffer[position] && position < limit) Echo(buffer[position++], masked);
            break;
        default: {
            // A character typed as UTF-8 is stored as its one byte, so it
            // counts once against every limit. Named keys ring.
            int c = key > 255 ? -1 : key >= 128 ? ReadTypedCharacter((unsigned char)key) : key;
            if (c >= 32 && c != 127 && position < limit) {
                buffer[position++] = char(c);
                buffer[position] = 0;
                Echo(char(c), masked);
            } else {
                PutChar(Bell);
            }
            break;
        }
        }
    }
    buffer[position] = 0;
    return position;
}
