// Help viewer. The file is searched from its start on every call, so it
// may change between two help commands.
#include "screen/help.h"

#include "input/scan.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "system/files.h"

namespace {

int HelpFile = -1;            // the open help file, or -1
char HelpBuffer[32768];       // read buffer
uint16_t HelpBufferPos = 0;   // next byte to hand out
uint16_t HelpBufferFill = 0;  // bytes the last read brought
char HelpLine[132];           // one line as read

void WaitForAnyKey() {
    MoveCursor(0, 0);
    PutString("Hit any key to continue: ");
    EraseToEndOfLine();
    FlushKeys();
    // A window change while the topic is shown sends it again whole.
    while (GetCommandKey() == KeyRedraw) SendWholeScreen();
    // The viewer is left: what the caller draws next is sent whole.
    SendWholeScreen();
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

// The next byte with bit 7 cleared, or 0 at the end of the text.
unsigned char ReadHelpByte(int handle) {
    if (HelpBufferPos >= HelpBufferFill || HelpBufferFill == 0) {
        // A failed read (-1) ends the text as its end does.
        int got = FileRead(handle, HelpBuffer, sizeof HelpBuffer);
        HelpBufferFill = got > 0 ? uint16_t(got) : 0;
        if (HelpBufferFill == 0) return 0;
        HelpBufferPos = 0;
    }
    return (unsigned char)(HelpBuffer[HelpBufferPos++] & 0x7F);
}

// The next line (at most size - 1 characters, with its LF when it fits);
// 0 at the end of the text.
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

}  // namespace

void OpenHelpFile(const std::vector<std::string>& paths) {
    HelpFile = -1;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        HelpFile = FileOpen(path.c_str(), OpenRead);
        if (HelpFile >= 0) return;
    }
}

void CloseHelpFile() {
    FileClose(HelpFile);
    HelpFile = -1;
}

void ShowHelp(unsigned char key) {
    if (HelpFile < 0) {
        ShowStatus("No help file");
        WaitForAnyKey();
        return;
    }
    key = LowerAscii(key);
    FileSeek(HelpFile, 0);
    HelpBufferPos = 0;
    HelpBufferFill = 0;
    MoveCursor(0, 0);
    PrintFormatted("Wait ...");
    EraseToEndOfLine();
    bool found = false;
    while (ReadHelpLine(HelpFile, HelpLine, 132) != 0) {
        if (HelpLine[0] == '\\' && LowerAscii((unsigned char)HelpLine[1]) == key) {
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
