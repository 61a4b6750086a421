// The scripted console, fixed clock, locale and catchable process exit that
// unit tests link in place of the real ones: keys go in from a script,
// every byte the editor sends is kept, and the clock and the locale say
// what the test says.
#ifndef SYSOP_TESTS_SCRIPTED_CONSOLE_H
#define SYSOP_TESTS_SCRIPTED_CONSOLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "system/clock.h"

// Thrown by the test build's ProcessExit so a test can run the editor to
// its end and carry on.
struct EditorExit {
    int Code;
};

// Forgets keys, output and flushes; the input counts as open again, the
// clocks are back at 2026-12-22 10:30:00 and 0 ms, standing still, and the
// locale is not UTF-8.
void ResetConsole();

// Keys to type; once they are used up the input reads as ended. The keys
// of each call are typed ahead together, but only once the editor waits
// for a key: a walk's keyboard poll does not see them before.
void ScriptKeys(const std::string& keys);

// A gap in which no key arrives: ends a lone Esc, and stops polls from
// seeing the keys behind it until the editor next waits for a key.
void ScriptPause();

// A window change at this point of the keys: the console reports
// ConsoleRedraw once there.
void ScriptRedraw();

// Every byte the editor has written so far, flushed or not.
const std::string& ConsoleOutput();
void ClearConsoleOutput();

// Writes of output so far (one per flush that had bytes).
int ConsoleWriteCount();

// At every wait for a key (a read that may wait without limit, or a second
// or more, as the command loop's does): the writes and the bytes of output
// so far. Keys come to such a wait as they come to one without limit.
struct KeyWait {
    int Writes;
    size_t Bytes;
};
const std::vector<KeyWait>& KeyWaits();

// Keys still unread.
size_t KeysLeft();

// What the locale says of UTF-8 at the editor's next start.
void SetUtf8Locale(bool utf8);

void SetFixedClock(const ClockReading& reading);

// ElapsedMillis returns now, then moves on by step on every call.
void SetElapsedMillis(uint64_t now, uint64_t step);

#endif
