// Line editor.
#include "input/lineedit.h"

#include "screen/charset.h"
#include "screen/terminal.h"

namespace {

const unsigned char Bell = 7;

void Echo(char c, bool masked) {
    if (masked)
        PutChar('*');
    else
        PutTextByte((unsigned char)c);
}

// Erases the last character of the line, echoed at column. After an echo in
// the last column the terminal holds the cursor there with the wrap pending,
// so a backspace would land one column short and blank the wrong character,
// and an erase alone would leave the wrap pending for the next echo. So the
// cursor steps back, the character before is echoed again, which leaves the
// cursor in the last column with no wrap pending, and that column is erased.
void EraseOne(const char* buffer, int16_t position, int column, bool masked) {
    if (column >= TerminalGeometry.Columns - 1) {
        if (position > 0) {
            PutChar(8);
            Echo(buffer[position - 1], masked);
        }
        EraseToEndOfLine();
        return;
    }
    PutChar(8);
    PutChar(' ');
    PutChar(8);
}

}  // namespace

int16_t EditLine(char* buffer, bool masked, int startColumn) {
    // The echo must stay on the prompt's row: the status line lies below it.
    int room = TerminalGeometry.Columns - startColumn;
    int limit = room < LineLimit ? (room < 0 ? 0 : room) : LineLimit;
    int16_t position = 0;
    for (;;) {
        unsigned char key = GetKey();
        if (InputEnded) break;
        switch (key) {
        case 13:
        case 10:
        case KeyEscape:
            buffer[position] = 0;
            return position;
        case 8:
        case 127:
        case 19:
            if (position > 0) {
                --position;
                EraseOne(buffer, position, startColumn + position, masked);
            }
            break;
        case 24:
        case 21:
        case 25:
        case 3:
            while (position > 0) {
                --position;
                EraseOne(buffer, position, startColumn + position, masked);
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
            // counts once against every limit.
            int c = key >= 128 ? ReadTypedCharacter(key) : key;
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
