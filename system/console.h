// Console bytes: the raw terminal under the screen layer. Output collects
// in one buffer and leaves in one write when flushed; input comes a byte at
// a time. The editor draws on the terminal's alternate screen, so the
// shell's screen comes back when it ends. Every signal whose default would
// end the process, and the end of input, read as ConsoleClosed so the
// editor can end as quit does. A stop gives the terminal back (its modes
// and the shell's screen); continuing takes raw mode and the alternate
// screen again and says so. Tests link a scripted console with the same
// operations.
#ifndef SYSOP_SYSTEM_CONSOLE_H
#define SYSOP_SYSTEM_CONSOLE_H

#include <cstddef>

const int ConsoleNoByte = -1;  // nothing arrived within the wait
const int ConsoleClosed = -2;  // input ended, the line hung up, or we were told to stop
const int ConsoleRedraw = -3;  // the window changed size
const int ConsoleResumed = -4; // we were continued after a stop: the screen holds nothing of ours

// The terminal's size as it reports it, in rows and columns. False when
// standard output is no terminal or does not say; a terminal may also
// report 0 for either.
bool ConsoleSize(unsigned* rows, unsigned* columns);

// Puts a terminal on standard input into raw mode (no echo, no line editing,
// no signal keys, no flow control, no CR translation, no output processing),
// switches a terminal on standard output to its alternate screen, and sets
// up the signal handling. The previous modes and the normal screen come
// back through ConsoleRestore on every way out, a crash included. The file
// status flags of standard input, which it shares with the shell, are
// never changed.
void ConsoleStart();

// Restores the terminal modes saved by ConsoleStart and leaves the
// alternate screen; safe to call twice. Output not yet flushed is dropped.
void ConsoleRestore();

// Stops the process as a terminal stop signal does (Ctrl-Z typed in raw
// mode arrives as a byte): output flushed, the terminal given back, then
// stopped. Returns true once continued; the next ConsoleRead says
// ConsoleResumed. False, doing nothing, when input is no terminal in raw
// mode: a script's byte 26 is no stop, and nothing would continue us.
bool ConsoleSuspend();

void ConsoleWrite(const char* bytes, size_t count);
void ConsoleFlush();

// The next input byte (0 to 255), waiting at most waitMillis (a negative
// wait waits without limit, 0 only looks); ConsoleNoByte, ConsoleClosed,
// ConsoleResumed or ConsoleRedraw otherwise. ConsoleResumed comes once for
// each continue and ConsoleRedraw once for each window change, however many
// signals came in between; a continue is told first.
int ConsoleRead(int waitMillis);

#endif
