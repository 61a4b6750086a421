// Terminal control over the console bytes. Escape sequences from the
// keyboard are read whole: the navigation keys come out as named codes and
// every other sequence, an Alt key among them, as one code 0 that no command
// answers to. A lone Esc, with nothing behind it at once, is still Esc.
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

int PendingKey = -1;     // a byte read ahead that turned out not to belong to a sequence
bool RedrawDue = false;  // a window change or continue not yet handed to the command prompt

void Send(const char* bytes, size_t count) { ConsoleWrite(bytes, count); }

// The next byte, or ConsoleNoByte / ConsoleClosed. A redraw request is
// noted for the command prompt; with wakeForRedraw the wait then ends as if
// nothing came, so the prompt can act on it; otherwise it carries on.
int NextByte(int waitMillis, bool wakeForRedraw = false) {
    if (PendingKey >= 0) {
        int c = PendingKey;
        PendingKey = -1;
        return c;
    }
    ConsoleFlush();
    for (;;) {
        int c = ConsoleRead(waitMillis);
        if (c == ConsoleClosed) InputEnded = true;
        if (c != ConsoleRedraw) return c;
        RedrawDue = true;
        if (wakeForRedraw) return ConsoleNoByte;
    }
}

int CsiKey(const char* parameters, int final) {
    bool none = parameters[0] == 0;
    switch (final) {
    case 'A': return none ? KeyUp : 0;
    case 'B': return none ? KeyDown : 0;
    case 'H': return none ? KeyHome : 0;
    case 'F': return none ? KeyEnd : 0;
    case 'Z': return none ? KeyBackTab : 0;
    case '~':
        if (!std::strcmp(parameters, "1") || !std::strcmp(parameters, "7")) return KeyHome;
        if (!std::strcmp(parameters, "4") || !std::strcmp(parameters, "8")) return KeyEnd;
        if (!std::strcmp(parameters, "5")) return KeyPageUp;
        if (!std::strcmp(parameters, "6")) return KeyPageDown;
        if (!std::strcmp(parameters, "11")) return KeyF1;
        if (!std::strcmp(parameters, "21")) return KeyF10;
        return 0;
    default: return 0;
    }
}

int Ss3Key(int final) {
    switch (final) {
    case 'A': return KeyUp;
    case 'B': return KeyDown;
    case 'H': return KeyHome;
    case 'F': return KeyEnd;
    case 'P': return KeyF1;
    default: return 0;
    }
}

// A CSI sequence after its ESC [: parameter and intermediate bytes, then
// one final byte. A byte that cannot belong to it ends it and is kept.
int ReadCsi() {
    char parameters[8];
    size_t count = 0;
    bool tooLong = false;
    for (;;) {
        int d = NextByte(EscapeSequenceMillis);
        if (d < 0) return 0;
        if (d >= 0x40 && d <= 0x7E) {
            parameters[count] = 0;
            return tooLong ? 0 : CsiKey(parameters, d);
        }
        if (d < 0x20 || d > 0x3F) {
            PendingKey = d;
            return 0;
        }
        if (count + 1 < sizeof parameters)
            parameters[count++] = char(d);
        else
            tooLong = true;
    }
}

// Reads what follows an ESC. Only a pause right after it makes it a lone
// Esc: a terminal sends an Alt key as ESC and the key in one write, and
// taking them as Esc and a command key would end an answer and then run
// the command.
int ReadEscapeSequence() {
    int c = NextByte(EscapeSequenceMillis);
    if (c < 0) return KeyEscape;
    if (c == '[') return ReadCsi();
    if (c == 'O') {
        int d = NextByte(EscapeSequenceMillis);
        return d < 0 ? 0 : Ss3Key(d);
    }
    if (c == KeyEscape) {
        // Alt-Esc, or Alt with a cursor key: one key all the same.
        int d = NextByte(EscapeSequenceMillis);
        if (d == '[') {
            ReadCsi();
        } else if (d == 'O') {
            NextByte(EscapeSequenceMillis);
        } else if (d >= 0) {
            PendingKey = d;
        }
    }
    return 0;
}

int DecodeKey(int c) {
    if (c < 0) return 0;
    if (c == KeyEscape) return ReadEscapeSequence();
    return c;
}

int ReadKey(bool takeRedraw) {
    for (;;) {
        if (InputEnded) return 0;
        if (takeRedraw && RedrawDue) {
            RedrawDue = false;
            return KeyRedraw;
        }
        int c = NextByte(-1, true);
        if (c != ConsoleNoByte) return DecodeKey(c);
    }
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

void SetReverse(bool on) { on ? Send("\033[7m", 4) : Send("\033[m", 3); }

void ClearScreen() {
    MoveCursor(0, 0);
    Send("\033[2J", 4);
}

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

int GetKey() { return ReadKey(false); }

int GetCommandKey() { return ReadKey(true); }

bool WaitForKey(int millis) {
    if (InputEnded || PendingKey >= 0 || RedrawDue) return true;
    int c = NextByte(millis, true);
    if (c == ConsoleNoByte) return RedrawDue;
    if (c >= 0) PendingKey = c;  // GetKey decodes it as it would have
    return true;
}

int PollKey() {
    if (InputEnded) return 0;
    return DecodeKey(NextByte(0));
}

void FlushKeys() {
    // Raw bytes, not keys: a cursor key reads as 0, which would end the
    // flush halfway through what was typed ahead.
    if (InputEnded) return;
    PendingKey = -1;
    while (NextByte(0) >= 0) {
    }
}

int ContinuationByte() {
    if (InputEnded) return -1;
    int c = NextByte(EscapeSequenceMillis);
    if (c < 0) return -1;
    if (c < 0x80 || c > 0xBF) {
        PendingKey = c;
        return -1;
    }
    return c;
}
