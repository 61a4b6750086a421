// Console bytes: the raw terminal under the screen layer. Output collects
// in one buffer and leaves in one write when flushed; input comes a byte at
// a time. Every signal whose default would end the process, and the end of
// input, read as ConsoleClosed so the editor can end as quit does. A stop
// gives the terminal back; continuing takes raw mode again and, like a
// window change, asks for a redraw. Tests link a scripted console with the
// same operations.
#ifndef SYSOP_SYSTEM_CONSOLE_H
#define SYSOP_SYSTEM_CONSOLE_H

#include <cstddef>

const int ConsoleNoByte = -1;  // nothing arrived within the wait
const int ConsoleClosed = -2;  // input ended, the line hung up, or we were told to stop
const int ConsoleRedraw = -3;  // the window changed size or we were continued after a stop

// The terminal's size as it reports it, in rows and columns. False when
// standard output is no terminal or does not say; a terminal may also
// report 0 for either.
bool ConsoleSize(unsigned* rows, unsigned* columns);

// Puts a terminal on standard input into raw mode (no echo, no line editing,
// no signal keys, no flow control, no CR translation, no output processing)
// and sets up the signal handling. The previous modes come back through
// ConsoleRestore on every way out. The file status flags of standard input,
// which it shares with the shell, are never changed.
void ConsoleStart();

// Restores the terminal modes saved by ConsoleStart; safe to call twice.
void ConsoleRestore();

void ConsoleWrite(const char* bytes, size_t count);
void ConsoleFlush();

// The next input byte (0 to 255), waiting at most waitMillis (a negative
// wait waits without limit, 0 only looks); ConsoleNoByte, ConsoleClosed or
// ConsoleRedraw otherwise. ConsoleRedraw comes once for each window change
// or continue, however many signals came in between.
int ConsoleRead(int waitMillis);

#endif
