// Console bytes: the raw terminal under the screen layer. Output collects
// in one buffer and leaves in one write when flushed; input comes a byte at
// a time. Hang-up, terminate, interrupt and quit signals, and the end of
// input, all read as ConsoleClosed so the editor can end as quit does.
// Tests link a scripted console with the same operations.
#ifndef SYSOP_SYSTEM_CONSOLE_H
#define SYSOP_SYSTEM_CONSOLE_H

#include <cstddef>

const int ConsoleNoByte = -1;  // nothing arrived within the wait
const int ConsoleClosed = -2;  // input ended, the line hung up, or we were told to stop

// Puts a terminal on standard input into raw mode (no echo, no line editing,
// no signal keys, no flow control, no CR translation, no output processing)
// and sets up the signal handling. The previous modes come back through
// ConsoleRestore on every way out.
void ConsoleStart();

// Restores the terminal modes saved by ConsoleStart; safe to call twice.
void ConsoleRestore();

void ConsoleWrite(const char* bytes, size_t count);
void ConsoleFlush();

// The next input byte (0 to 255), waiting at most waitMillis (a negative
// wait waits without limit); ConsoleNoByte or ConsoleClosed otherwise.
int ConsoleRead(int waitMillis);

#endif
