// Help viewer. The file is searched from its start on every call, so it
// may change between two help commands.
#include "screen/help.h"

#include "screen/form.h"
#include "screen/terminal.h"
#include "system/files.h"

int HelpFile = -1;
char HelpBuffer[32768];
uint16_t HelpBufferPos = 0;
uint16_t HelpBufferFill = 0;
char HelpLine[132];

namespace {

unsigned char LowerKey(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

void WaitForAnyKey() {
    MoveCursor(0, 0);
    PutString("Hit any key to continue: ");
    EraseToEndOfLine();
    FlushKeys();
    GetKey();
}

// A help line on the screen: no line end, and no control byte that could
// steer the terminal; a tab shows as a blank.
void PutHelpText(const char* line) {
    char text[132];
    int n = 0;
    for (; line[n] && line[n] != '\n' && n < 131; ++n) {
        unsigned char c = (unsigned char)line[n];
        text[n] = c == '\t' ? ' ' : (c < 32 || c == 127) ? '?' : char(c);
    }
    text[n] = 0;
    PutString(text);
}

}  // namespace

void OpenHelpFile(const char* primary, const char* installed) {
    HelpFile = FileOpen(primary, OpenRead);
    if (HelpFile < 0 && installed && installed[0]) HelpFile = FileOpen(installed, OpenRead);
}

void CloseHelpFile() {
    FileClose(HelpFile);
    HelpFile = -1;
}

unsigned char ReadHelpByte(int handle) {
    if (HelpBufferPos >= HelpBufferFill || HelpBufferFill == 0) {
        HelpBufferFill = uint16_t(FileRead(handle, HelpBuffer, sizeof HelpBuffer));
        if (HelpBufferFill == 0) return 0;
        HelpBufferPos = 0;
    }
    return (unsigned char)(HelpBuffer[HelpBufferPos++] & 0x7F);
}

int16_t ReadHelpLine(int handle, char* buffer, int16_t size) {
    int16_t count = 0;
    while (count < size - 1) {
        unsigned char c = ReadHelpByte(handle);
        if (c == 0) break;
        if (c == '\r' || c == 0x1A) continue;
        buffer[count++] = char(c);
        if (c == '\n') break;
    }
    buffer[count] = 0;
    return count;
}

void ShowHelp(unsigned char key) {
    if (HelpFile < 0) {
        ShowStatus("No help file");
        WaitForAnyKey();
        return;
    }
    key = LowerKey(key);
    FileSeek(HelpFile, 0, SeekStart);
    HelpBufferPos = 0;
    HelpBufferFill = 0;
    MoveCursor(0, 0);
    PrintFormatted("Wait ...");
    EraseToEndOfLine();
    bool found = false;
    while (ReadHelpLine(HelpFile, HelpLine, 132) != 0) {
        if (HelpLine[0] == '\\' && LowerKey((unsigned char)HelpLine[1]) == key) {
            found = true;
            break;
        }
    }
    if (!found) {
        ShowStatus("Cant Help with that");
    } else {
        int row = 10;
        for (; row < TerminalGeometry.BottomRow; ++row) {
            if (ReadHelpLine(HelpFile, HelpLine, 131) == 0 || HelpLine[0] == '\\') break;
            MoveCursor(row, 0);
            PutString("        ");
            PutHelpText(HelpLine);
            EraseToEndOfLine();
        }
        DrawBox(9, row);
        for (int r = row + 1; r <= TerminalGeometry.BottomRow; ++r) {
            MoveCursor(r, 0);
            EraseToEndOfLine();
        }
    }
    WaitForAnyKey();
}

void HelpCommand() {
    MoveCursor(0, 0);
    PrintFormatted("Help with what command (? for general help): ");
    unsigned char key = GetKey();
    if (InputEnded || key == 13 || key == KeyEscape) return;
    PutChar(key);
    ShowStatus("HELP!");
    ShowHelp(key);
    DrawForm();
    // A full topic's bottom border stands on the last row, below the form.
    MoveCursor(TerminalGeometry.BottomRow, 0);
    EraseToEndOfLine();
}
