// The screen: every drawing operation writes into a model of the 24 x 80
// cells (each cell one character as sent, in normal or reverse video), and
// SendScreen sends the terminal only the cells that differ from what it
// shows, as cursor moves and runs of text, in one write. The key reader
// sends the screen before every wait for a key, so the rest of the editor
// draws and never sends. Positions are 0-based and clamped to the screen.
#ifndef SYSOP_SCREEN_SCREENMODEL_H
#define SYSOP_SCREEN_SCREENMODEL_H

void MoveCursor(int row, int column);
void EraseToEndOfLine();

// Blanks every cell and leaves the cursor at the top left.
void ClearScreen();

// One byte at the cursor, taken as a terminal takes it: CR, LF (scrolling
// on the bottom row), BS and tab move the cursor, BEL rings the bell at the
// next send, any other control byte draws nothing. On a UTF-8 terminal a
// character's continuation bytes join the cell of its first byte.
void PutChar(unsigned char c);

// Bytes with bit 7 cleared; LF goes out as CR LF.
void PutString(const char* text);

// printf-style %d %u %s with '-' and a width, into at most 499 bytes, drawn
// as PutChar draws each.
void PrintFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether the characters drawn from now on are in reverse video. Erased
// cells are always plain blanks.
void SetReverse(bool on);

// Sends what differs between the model and the terminal, leaves the
// terminal's cursor where the drawing cursor is, rings the bells drawn,
// and flushes the console.
void SendScreen();

// The next send clears the terminal and sends every cell: after Ctrl-L, a
// window change, a continue, or another view that used the screen.
void SendWholeScreen();

// Forgets everything drawn: blank cells, cursor at the top left, normal
// video, and a whole send due. For start-up.
void ResetScreen();

// While held, a send sends no cells (the window cannot show them) but
// still rings bells; drawing goes on in the model. Letting go makes the
// next send whole.
void HoldScreen(bool held);

#endif
