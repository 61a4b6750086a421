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

// Forgets keys, output, flushes and suspends, and what the screen model
// holds (a fresh terminal); the input counts as open again, the clocks are
// back at 2026-12-22 10:30:00 and 0 ms, standing still, and the locale is
// not UTF-8.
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

// The same, the window then reporting rows x columns (until then, and
// after a reset, the terminal reports no size).
void ScriptResize(unsigned rows, unsigned columns);

// Every byte the editor has sent so far. The screen model is sent first,
// as a wait for a key would send it, so what was drawn since is in too.
const std::string& ConsoleOutput();

// How many bytes the editor has sent so far, the screen not sent first.
size_t ConsoleBytesSent();

// Where each write of ConsoleOutput ends, the screen sent first as above.
const std::vector<size_t>& ConsoleWriteEnds();

// Forgets the output so far, as if a fresh terminal took the old one's
// place: what was drawn is sent first, then the output starts again with
// the whole screen as it stands (its baseline), so what follows shows on a
// blank terminal.
void ClearConsoleOutput();

// The writes of that baseline at the start of the output: 0 before any
// clear.
size_t ConsoleBaselineWrites();

// Writes of output so far (one per flush that had bytes).
int ConsoleWriteCount();

// Times the editor stopped itself (Ctrl-Z); each is continued at once.
int SuspendCount();

// Called at every read of the console, before it; nullptr for none.
void SetReadHook(void (*hook)());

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
