// Terminal control and console I/O: the fixed geometry and box characters,
// cursor addressing and erase-to-end-of-line, the three output paths and
// the key reader. Everything above draws and reads only through these.
#ifndef SYSOP_SCREEN_TERMINAL_H
#define SYSOP_SCREEN_TERMINAL_H

#include <cstddef>
#include <cstdint>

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

const int KeyEscape = 27;

void InitTerminalGeometry();
void MoveCursor(int row, int column);
void EraseToEndOfLine();

// One byte, unchanged.
void PutChar(unsigned char c);

// Bytes with bit 7 cleared; LF goes out as CR LF.
void PutString(const char* text);

// printf-style %d %u %s with '-' and a width, into at most 499 bytes, sent
// unchanged.
void PrintFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same formatting into dest, which holds size bytes.
void FormatString(char* dest, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Waits for a key and returns its code. A cursor or function key, which a
// terminal sends as an escape sequence, arrives as the single code 0. After
// the input has ended it returns 0 at once and InputEnded is set.
unsigned char GetKey();

// Waits up to millis for a key without taking it. True when one is
// waiting (GetKey then returns it at once) or the input has ended; false
// when none came in time.
bool WaitForKey(int millis);

// The waiting key, or 0 when none is waiting; never waits.
unsigned char PollKey();

// Throws away every key already typed.
void FlushKeys();

#endif
