// A file of the companion's own that must not outlive it: the one it is
// still building when an interrupt, terminate or hang-up signal ends it.
// Only one such file at a time.
#ifndef SYSOP_SYSTEM_SIGNALCLEANUP_H
#define SYSOP_SYSTEM_SIGNALCLEANUP_H

// From now on, an interrupt, terminate or hang-up signal removes name and
// then ends the process by that same signal. The name is copied here,
// before any signal can come, so the handler only unlinks it and raises
// the signal again, both safe in a handler. A signal ignored at start
// stays ignored. False (nothing armed) when the name is too long to keep.
bool RemoveOnSignal(const char* name);

// The three signals wait, and act only once AllowEndingSignals is called:
// for the steps that give the file up (its removal, or its taking its
// final name) together with KeepOnSignal.
void HoldEndingSignals();
void AllowEndingSignals();

// A signal no longer removes the name; it still ends the process.
void KeepOnSignal();

#endif
