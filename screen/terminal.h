// Terminal control and console I/O: the fixed geometry and box characters,
// the drawing operations of the screen model (screenmodel.h), and the key
// reader, which sends the screen before every wait for a key and deals with
// the console's events: a window change, a stop and a continue. Everything
// above draws and reads only through these.
#ifndef SYSOP_SCREEN_TERMINAL_H
#define SYSOP_SCREEN_TERMINAL_H

#include <cstddef>
#include <cstdint>

#include "screen/screenmodel.h"

struct TerminalGeometryRecord {
    int16_t Lines;       // screen lines, 24
    int16_t Columns;     // screen width, 80
    int16_t BottomRow;   // last row, Lines - 1
    char TopLeft;        // box corners and edges
    char TopRight;
    char BottomLeft;
    char BottomRight;
    char Vertical;
    char Horizontal;
};

extern TerminalGeometryRecord TerminalGeometry;

// Set once the key reader has seen the end of input, a hang-up or a
// terminate signal; the editor then ends as quit does.
extern bool InputEnded;

// Key codes. A byte typed is its own code, 0 to 255. A cursor or function
// key, which a terminal sends as an escape sequence, and an Alt key (Esc
// and a key sent at once) arrive as the single code 0; the navigation keys,
// F1 and F10 below have codes of their own above 255, each with a low byte
// of 0 so that a reader keeping only a byte sees them as any other sequence.
const int KeyEscape = 27;
const int KeyCtrlL = 12;
const int KeyUp = 0x100;
const int KeyDown = 0x200;
const int KeyPageUp = 0x300;
const int KeyPageDown = 0x400;
const int KeyHome = 0x500;
const int KeyEnd = 0x600;
const int KeyRedraw = 0x700;  // not typed: the screen must be drawn again
const int KeyF1 = 0x800;
const int KeyF10 = 0x900;
const int KeyBackTab = 0xA00;  // Shift-Tab, ESC [ Z

const int KeySuspend = 26;  // Ctrl-Z: the editor stops as on SIGTSTP; a key only from no terminal

void InitTerminalGeometry();

// The window's least size for the form.
const int FormRows = 24, FormColumns = 80;

// True when the window holds the form, with its size in *rows and
// *columns (0 when the terminal gives none: such a one is taken at its
// word and fits).
bool WindowFits(unsigned* rows, unsigned* columns);

// PrintFormatted's formatting into dest, which holds size bytes.
void FormatString(char* dest, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Waits for a key and returns its code. A lone Esc is told from the start of
// a sequence by a pause of about 50 ms after it. After the input has ended
// it returns 0 at once and InputEnded is set.
//
// Every read of the keyboard (here and below) first sends the screen, and
// meets the console's events on the way: Ctrl-Z stops the editor, which
// gives the terminal back, and once continued the whole screen is sent
// again at once; a window too small for the form is cleared to say so, and
// no key is read at all until the window fits again, when the whole screen
// comes back. A window change that leaves it fitting is kept for
// GetCommandKey.
int GetKey();

// GetKey for the command prompt and the other waits that own the whole
// screen: KeyRedraw, without waiting, once a window change has come since
// the last KeyRedraw.
int GetCommandKey();

// Waits up to millis for a key without taking it. True when one is
// waiting (GetKey then returns it at once), a redraw is due (GetCommandKey
// then returns KeyRedraw) or the input has ended; false when none came in
// time.
bool WaitForKey(int millis);

// The waiting key, or 0 when none is waiting; looks at the keyboard once
// and never waits, but for the rest of an escape sequence.
int PollKey();

// Throws away every key already typed.
void FlushKeys();

// The next byte of a character typed as several bytes: one from 0x80 to
// 0xBF that comes within a moment. -1 when none does; any other byte that
// came is kept for the next GetKey.
int ContinuationByte();

#endif
