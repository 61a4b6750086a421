// Runs a program under a 24 x 80 pseudo-terminal for end-to-end tests: type
// keys at it, let its output settle into a screen model, send it signals and
// collect its exit status. Every wait has a bound, and a session that goes out
// of scope kills and reaps whatever it started.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/harness/scratch_dir.h"
#include "tests/harness/vterm_screen.h"

// PtyWaitExit's answer when the program had to be killed because it did not
// finish in time, or when there was nothing to wait for.
constexpr int kPtyTimedOut = -1;

struct PtySession {
    pid_t pid = -1;
    int masterFd = -1;
    bool reaped = false;
    int waitStatus = 0;        // raw waitpid status once reaped
    bool slaveClosed = false;  // every holder of the terminal's far end has gone
    TermScreen* screen = nullptr;
    std::string output;  // every byte the program wrote, in order
    // Set before PtyStart to keep, as a shell does, a descriptor of the very
    // open terminal the program gets as its standard input, output and error
    // (the same open file description, so the same file status flags). It
    // then stays open after the program ends, and slaveClosed stays false.
    // Set before PtyStart for a terminal that reports another size than the
    // screen model's 24 x 80 (0 for a terminal that reports none).
    int windowRows = -1;
    int windowColumns = -1;
    bool keepTerminal = false;
    int terminalFd = -1;
    int terminalFlagsAtStart = -1;  // its F_GETFL before the program started

    PtySession() = default;
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    // Cleanup must happen even when a test assertion returns early.
    ~PtySession();
};

// Starts exePath (an absolute path) with args (argv[1] onwards) in workDir.
// The environment is this process's own with TERM=xterm, then each entry of
// extraEnv applied in turn: "NAME=value" sets a variable, a bare "NAME"
// removes it. False, with nothing left running, if the program could not be
// started (missing file, bad directory, session already in use).
bool PtyStart(PtySession* session, const std::string& exePath, const std::vector<std::string>& args,
              const std::string& workDir, const std::vector<std::string>& extraEnv = {});

// Sends bytes as if typed. Output is read meanwhile so that a program busy
// writing cannot stall the typing. False if not all bytes went in within
// maxMillis.
bool PtyType(PtySession* session, const std::string& keys, int maxMillis = 2000);

// Reads output until none has arrived for quietMillis, or the terminal's far
// end is closed (the program ended). True then; false if output was still
// flowing when maxMillis ran out.
bool PtySettle(PtySession* session, int quietMillis = 150, int maxMillis = 5000);

// Reads output until text is on the screen: on row when row is 0 or more,
// anywhere on it otherwise. Output already waiting is then read too, so the
// rest of the frame that carried the text is on the screen as well. True
// once the text is there; false when the program ended or maxMillis ran
// out first (what arrived meanwhile is on the screen either way).
bool PtyWaitForText(PtySession* session, const std::string& text, int row = -1,
                    int maxMillis = 5000);

// The same for what a text cannot say (a number past a bound, a text
// gone): reads output until shown() holds, with the same bounds and the
// same reading of the rest of the frame.
bool PtyWaitUntil(PtySession* session, const std::function<bool()>& shown, int maxMillis = 5000);

// Reads output until text appears in what the program wrote from byte from
// of session->output on (for output that is not drawn, or drawn over at
// once). True once it is there; false when the program ended or maxMillis
// ran out first.
bool PtyWaitForOutput(PtySession* session, const std::string& text, size_t from = 0,
                      int maxMillis = 5000);

// Waits up to maxMillis for the program to end, reading its output meanwhile.
// Returns its exit code, or 128 + the signal number if a signal ended it
// (waitStatus tells the two apart). If time runs out the program is killed
// with SIGKILL and kPtyTimedOut is returned.
int PtyWaitExit(PtySession* session, int maxMillis = 5000);

// Sends a signal to the program. False if it has already been reaped.
bool PtyKill(PtySession* session, int signalNumber);

// Hangs up the line the way a dropped connection does: the terminal is closed
// from this side, so the program gets SIGHUP and its reads and writes fail.
// Output is no longer collected afterwards; PtyWaitExit still works.
void PtyHangUp(PtySession* session);

// Kills the program and everything in its process group, reaps it, and
// closes the terminal. Safe to call more than once.
void PtyStop(PtySession* session);
