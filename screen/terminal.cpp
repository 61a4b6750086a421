// Terminal control over the console bytes. Escape sequences from the
// keyboard are read whole: the navigation keys come out as named codes and
// every other sequence, an Alt key among them, as one code 0 that no command
// answers to. A lone Esc, with nothing behind it at once, is still Esc. The
// console's events are met here, below every key wait, so a stop or a window
// too small for the form is dealt with wherever the editor waits.
#include "screen/terminal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "system/console.h"

TerminalGeometryRecord TerminalGeometry;
bool InputEnded = false;

bool WindowFits(unsigned* rows, unsigned* columns) {
    *rows = *columns = 0;
    if (!ConsoleSize(rows, columns)) *rows = *columns = 0;
    return *rows == 0 || *columns == 0 || (*rows >= unsigned(FormRows) && *columns >= unsigned(FormColumns));
}

namespace {

// How long the rest of an escape sequence may take to arrive.
const int EscapeSequenceMillis = 50;

int PendingKey = -1;     // a byte read ahead that turned out not to belong to a sequence
bool RedrawDue = false;  // a window change not yet handed to the command prompt
bool TooSmall = false;   // the window cannot hold the form: no key is read

// Looks at the window's size after a change or a continue. A window too
// small for the form is cleared to say so and the screen held back; one
// that fits again gets the whole screen at once. A terminal that gives no
// size is taken at its word. True when it sent the whole screen.
bool CheckWindow() {
    unsigned rows, columns;
    if (WindowFits(&rows, &columns)) {
        if (!TooSmall) return false;
        TooSmall = false;
        HoldScreen(false);
        SendScreen();
        return true;
    }
    TooSmall = true;
    HoldScreen(true);
    char text[100];
    int n = std::snprintf(text, sizeof text,
                          "\033[m\033[1;1f\033[2Jthe terminal is %ux%u; the form needs %dx%d", columns,
                          rows, FormColumns, FormRows);
    if (n > 0) ConsoleWrite(text, std::strlen(text));
    ConsoleFlush();
    return false;
}

// The next byte, or ConsoleNoByte / ConsoleClosed, after sending the
// screen. A window change is noted for the command prompt; with
// wakeForRedraw the wait then ends as if nothing came, so the prompt can
// act on it; otherwise it carries on. While the window is too small every
// byte typed is thrown away.
int NextByte(int waitMillis, bool wakeForRedraw = false) {
    if (PendingKey >= 0) {
        int c = PendingKey;
        PendingKey = -1;
        return c;
    }
    SendScreen();
    for (;;) {
        int c = ConsoleRead(waitMillis);
        if (c == ConsoleClosed) {
            InputEnded = true;
            return c;
        }
        if (c == ConsoleResumed) {
            // The terminal was the shell's meanwhile: nothing of ours is left on it.
            SendWholeScreen();
            CheckWindow();
            SendScreen();
            continue;
        }
        if (c == ConsoleRedraw) {
            if (CheckWindow() || TooSmall) continue;
            RedrawDue = true;
            if (wakeForRedraw) return ConsoleNoByte;
            continue;
        }
        if (TooSmall && c >= 0) {
            if (c == KeySuspend) ConsoleSuspend();
            continue;
        }
        if (c == KeySuspend && ConsoleSuspend()) continue;
        return c;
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
    if (InputEnded) {
        // A walk still shows its progress.
        SendScreen();
        return 0;
    }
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
