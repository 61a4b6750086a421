// Scripted console, fixed clock, locale and process exit for unit tests.
#include "tests/support/scripted_console.h"

#include <deque>

#include "screen/screenmodel.h"
#include "screen/terminal.h"
#include "system/console.h"
#include "system/locale.h"
#include "system/process.h"

namespace {

// Keys of a later ScriptKeys call are typed only once the editor waits for
// a key: a poll or a short wait meets this marker as "nothing typed".
const int Barrier = 0x100;
const int Redraw = 0x101;  // a window change reported here
const int Resumed = 0x102; // a continue after a stop reported here
const int Resize = 0x1000; // plus an index into Sizes: the window takes that size here

std::deque<int> Keys;
std::string Output;
size_t Unflushed = 0;
int Writes = 0;
std::vector<size_t> WriteEnds;
size_t BaselineWrites = 0;  // the writes of the whole screen sent at the last clear
ClockReading Clock = {2026, 12, 22, 10, 30, 0};
uint64_t Millis = 0, MillisStep = 0;
std::vector<KeyWait> Waits;
bool Utf8Locale = false;
int Suspends = 0;
struct WindowSize {
    unsigned Rows, Columns;
};
std::vector<WindowSize> Sizes;
WindowSize Window = {0, 0};  // 0 x 0: the terminal says nothing
void (*ReadHook)() = nullptr;

}  // namespace

void ResetConsole() {
    Keys.clear();
    // Also drops a key the key reader held back after an Esc; with no keys
    // left the flush sees the input end, which is then undone.
    InputEnded = false;
    FlushKeys();
    // A fresh terminal: blank, as the model's blank screen once it is sent.
    ResetScreen();
    SendScreen();
    Output.clear();
    Unflushed = 0;
    Writes = 0;
    WriteEnds.clear();
    BaselineWrites = 0;
    Waits.clear();
    InputEnded = false;
    Clock = {2026, 12, 22, 10, 30, 0};
    Millis = 0;
    MillisStep = 0;
    Utf8Locale = false;
    Suspends = 0;
    ReadHook = nullptr;
    Sizes.clear();
    Window = {0, 0};
}

void ScriptKeys(const std::string& keys) {
    if (!Keys.empty() && Keys.back() != Barrier) Keys.push_back(Barrier);
    for (unsigned char c : keys) Keys.push_back(c);
}

void ScriptPause() { Keys.push_back(Barrier); }

void ScriptRedraw() { Keys.push_back(Redraw); }

void ScriptResize(unsigned rows, unsigned columns) {
    Keys.push_back(Resize + int(Sizes.size()));
    Sizes.push_back({rows, columns});
}

const std::string& ConsoleOutput() {
    SendScreen();
    return Output;
}

size_t ConsoleBytesSent() { return Output.size(); }

const std::vector<size_t>& ConsoleWriteEnds() {
    SendScreen();
    return WriteEnds;
}

void ClearConsoleOutput() {
    SendScreen();
    Output.clear();
    Unflushed = 0;
    WriteEnds.clear();
    SendWholeScreen();
    SendScreen();
    BaselineWrites = WriteEnds.size();
}

size_t ConsoleBaselineWrites() { return BaselineWrites; }

int ConsoleWriteCount() { return Writes; }

int SuspendCount() { return Suspends; }

void SetReadHook(void (*hook)()) { ReadHook = hook; }

size_t KeysLeft() { return Keys.size(); }

const std::vector<KeyWait>& KeyWaits() { return Waits; }

void SetFixedClock(const ClockReading& reading) { Clock = reading; }

void SetElapsedMillis(uint64_t now, uint64_t step) {
    Millis = now;
    MillisStep = step;
}

bool ConsoleSize(unsigned* rows, unsigned* columns) {
    if (Window.Rows == 0 && Window.Columns == 0) return false;
    *rows = Window.Rows;
    *columns = Window.Columns;
    return true;
}

void ConsoleStart() {}
void ConsoleRestore() {}

bool ConsoleSuspend() {
    ConsoleFlush();
    ++Suspends;
    // Continued at once: the next read says so.
    Keys.push_front(Resumed);
    return true;
}

void ConsoleWrite(const char* bytes, size_t count) {
    Output.append(bytes, count);
    Unflushed += count;
}

void ConsoleFlush() {
    if (Unflushed > 0) {
        ++Writes;
        WriteEnds.push_back(Output.size());
    }
    Unflushed = 0;
}

int ConsoleRead(int waitMillis) {
    if (ReadHook) ReadHook();
    // The command loop waits a second at a time while it looks at the
    // file; the script treats that as the wait for a key it is.
    if (waitMillis >= 1000) waitMillis = -1;
    if (waitMillis < 0) Waits.push_back({Writes, Output.size()});
    while (!Keys.empty() && Keys.front() == Barrier) {
        if (waitMillis >= 0) {
            // A short wait (the end of a lone Esc) passes the gap; a poll
            // leaves it for the next real wait.
            if (waitMillis > 0) Keys.pop_front();
            return ConsoleNoByte;
        }
        Keys.pop_front();
    }
    if (Keys.empty()) return ConsoleClosed;
    int c = Keys.front();
    Keys.pop_front();
    if (c >= Resize) {
        Window = Sizes[size_t(c - Resize)];
        return ConsoleRedraw;
    }
    return c == Redraw ? ConsoleRedraw : c == Resumed ? ConsoleResumed : c;
}

void SetUtf8Locale(bool utf8) { Utf8Locale = utf8; }

bool LocaleIsUtf8() { return Utf8Locale; }

void ReadClock(ClockReading* reading) { *reading = Clock; }

uint64_t ElapsedMillis() {
    uint64_t now = Millis;
    Millis += MillisStep;
    return now;
}

void ProcessExit(int code) {
    ConsoleFlush();
    throw EditorExit{code};
}
