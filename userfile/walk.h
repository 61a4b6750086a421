// The walk through the file that find, mark old and the next-marked search
// share: record after record from the one after the start, on at record 1
// past the end, and never more than one full pass. A walk reads into its
// own record; whoever started it decides what to do with where it ended.
#ifndef SYSOP_USERFILE_WALK_H
#define SYSOP_USERFILE_WALK_H

#include <cstdint>

#include "userfile/record.h"

const unsigned WalkAheadRecords = 728;  // about 128 KB per read, as large as cat reads

struct Walk {
    int File;
    uint16_t Start;     // the record the walk began on
    uint16_t Number;    // the record in Record; Start until one is read
    bool HasRecord;     // Current is a record this walk read
    const UserRecord* Current;  // the record read last: in Ahead or in Record
    UserRecord Record;  // where Current is kept when it is not in Ahead
    int Wraps;          // times the walk went past the end
    bool ReadFailed;    // a read of the file failed, which ended the walk
    UserRecord Ahead[WalkAheadRecords];  // read-ahead: one system call per block
    unsigned AheadFirst;                 // record number of Ahead[0]; 0 when empty
    unsigned AheadCount;                 // whole records in Ahead
};

// What the caller of a walk is asked, and told, along the way.
struct WalkHooks {
    // Asked for each record read, before it is looked at; true ends the
    // walk on that record. May be null: the walk then never stops early.
    bool (*Stop)(void* context, uint16_t number);
    // Told of each record mark old marks, as it was read. May be null.
    void (*Marking)(void* context, uint16_t number, const UserRecord& record);
    void* Context;
};

enum WalkOutcome {
    WalkFound,    // stopped on what it looked for
    WalkEnded,    // came back to its start, or went past the end twice
    WalkStopped,  // the Stop hook ended it
    WalkReadError,  // a read of the file failed: ended on the record read last
    WalkReplaced,   // mark old: the name leads to another file now (see MarkOldCallers)
};

struct WalkResult {
    WalkOutcome Outcome;
    uint16_t Number;     // the record the walk ended on
    bool HasRecord;      // Record holds that record as read
    UserRecord Record;
    unsigned Marked;     // mark old: records marked
    unsigned Unmarked;   // mark old: records not marked whose flags it cleared
    unsigned NotSaved;   // mark old: changed records that could not be written
};

void BeginWalk(Walk* walk, int file, uint16_t start);

// Reads the next record into walk->Current and names it in walk->Number.
// False when the walk is over: back at its start (which is then read again
// from the file), or past the end a second time without meeting it, when
// Number names the last record read (the start when none could be read).
// Record 65535 is the last a walk reaches. A failed read is never taken for
// the end: it ends the walk at once, with ReadFailed set.
bool WalkStep(Walk* walk);

// The result of a walk that ended as outcome where it stands now;
// WalkReadError, whatever outcome says, once a read failed.
WalkResult WalkEndedAs(const Walk& walk, WalkOutcome outcome);

// True when the hooks ask the walk to stop at number.
bool WalkShouldStop(const WalkHooks& hooks, uint16_t number);

// The walk to the next record marked deleted after start: found on it, or
// ended back on the start (read again).
WalkResult FindNextMarked(int file, uint16_t start, const WalkHooks& hooks);

#endif
