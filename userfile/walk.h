// The walk through the file that find, mark old and the next-marked command
// share: record after record from the one after the current, on at record 1
// past the end, and never more than one full pass.
#ifndef SYSOP_USERFILE_WALK_H
#define SYSOP_USERFILE_WALK_H

#include <cstdint>

struct Walk {
    uint16_t Start;     // CurrentRecord when the walk began
    uint16_t LastRead;  // the last record read, 0 before the first
    int Wraps;          // times the walk went past the end
};

// Starts a walk from CurrentRecord; also starts the walk's progress pacing.
void BeginWalk(Walk* walk);

// Reads the next record into RecordBuffer and names it in CurrentRecord.
// False when the walk is over: back at its start (which is then read again),
// or past the end a second time without meeting it, when CurrentRecord names
// the last record read (or the start, when no record could be read).
// Record 65535 is the last a walk reaches.
bool WalkStep(Walk* walk);

#endif
