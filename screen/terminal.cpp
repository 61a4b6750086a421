// Terminal control over the console bytes. Escape sequences from the
// keyboard are read whole and handed on as one code 0, the way function and
// cursor keys reached the editor's original console; a lone Esc is still Esc.
#include "screen/terminal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "system/console.h"

TerminalGeometryRecord TerminalGeometry;
bool InputEnded = false;

namespace {

// How long the rest of an escape sequence may take to arrive.
const int EscapeSequenceMillis = 50;

int PendingKey = -1;  // a byte read ahead while telling Esc from a sequence

void Send(const char* bytes, size_t count) { ConsoleWrite(bytes, count); }

int NextByte(int waitMillis) {
    if (PendingKey >= 0) {
        int c = PendingKey;
        PendingKey = -1;
        return c;
    }
    ConsoleFlush();
    int c = ConsoleRead(waitMillis);
    if (c == ConsoleClosed) InputEnded = true;
    return c;
}

// Reads the rest of an escape sequence after its ESC. Returns KeyEscape for
// a lone Esc, 0 for a whole sequence.
int ReadEscapeSequence() {
    int c = NextByte(EscapeSequenceMillis);
    if (c < 0) return KeyEscape;
    if (c != '[' && c != 'O') {
        PendingKey = c;  // Esc followed by an ordinary key: two keys
        return KeyEscape;
    }
    // CSI or SS3: parameter and intermediate bytes, then one final byte.
    for (;;) {
        int d = NextByte(EscapeSequenceMillis);
        if (d < 0) return 0;
        if (c == 'O' || (d >= 0x40 && d <= 0x7E)) return 0;
        if (d < 0x20 || d > 0x3F) {  // not part of a sequence after all
            PendingKey = d;
            return 0;
        }
    }
}

unsigned char DecodeKey(int c) {
    if (c < 0) return 0;
    if (c == KeyEscape) return (unsigned char)ReadEscapeSequence();
    return (unsigned char)c;
}

}  // namespace

void InitTerminalGeometry() {
    TerminalGeometry.Lines = 24;
    TerminalGeometry.Columns = 80;
    TerminalGeometry.BottomRow = int16_t(TerminalGeometry.Lines - 1);
    TerminalGeometry.TopLeft = '+';
    TerminalGeometry.TopRight = '+';
    TerminalGeometry.BottomLeft = '+';
    TerminalGeometry.BottomRight = '+';
    TerminalGeometry.Vertical = '|';
    TerminalGeometry.Horizontal = '-';
}

void MoveCursor(int row, int column) {
    PrintFormatted("\033[%u;%uf", unsigned(uint16_t(row + 1)), unsigned(uint16_t(column + 1)));
}

void EraseToEndOfLine() { Send("\033[0K", 4); }

void PutChar(unsigned char c) { Send((const char*)&c, 1); }

void PutString(const char* text) {
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if (*p == '\n') PutChar('\r');
        PutChar((unsigned char)(*p & 0x7F));
    }
}

void PrintFormatted(const char* format, ...) {
    char buffer[500];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    Send(buffer, std::strlen(buffer));
}

void FormatString(char* dest, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(dest, size, format, args);
    va_end(args);
    if (n < 0 && size > 0) dest[0] = 0;
}

unsigned char GetKey() {
    if (InputEnded) return 0;
    int c;
    do {
        c = NextByte(-1);
    } while (c == ConsoleNoByte);
    return DecodeKey(c);
}

bool WaitForKey(int millis) {
    if (InputEnded || PendingKey >= 0) return true;
    int c = NextByte(millis);
    if (c == ConsoleNoByte) return false;
    if (c >= 0) PendingKey = c;  // GetKey decodes it as it would have
    return true;
}

unsigned char PollKey() {
    if (InputEnded) return 0;
    int c = NextByte(0);
    return DecodeKey(c);
}

void FlushKeys() {
    // Raw bytes, not keys: a cursor key reads as 0, which would end the
    // flush halfway through what was typed ahead.
    if (InputEnded) return;
    PendingKey = -1;
    while (NextByte(0) >= 0) {
    }
}
