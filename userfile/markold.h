// Marking callers deleted: the old ones in one pass over the file, or one
// caller at a time (the editor's caller list), each written as the pass
// writes: Flags only, onto the slot's bytes as they are under the lock.
#ifndef SYSOP_USERFILE_MARKOLD_H
#define SYSOP_USERFILE_MARKOLD_H

#include <cstdint>

#include "userfile/record.h"
#include "userfile/walk.h"
#include "userfile/write.h"

// Marks every caller of file older than days (measured against TodayStamp)
// who has no credit and is below Sysop; clears the whole Flags word of
// every other record it looks at. The start record is left alone. Only
// records whose bytes change are written back, each run of neighbouring
// ones in one RewriteRun (userfile/write.h) under a lock on its range; a
// run another holds locked all the wait is not saved. writeHooks, which
// may be null, hear of each run written. Ends back on start (read again),
// or, stopped by the hooks, on the record read last, which was neither
// examined nor written. Marked counts the records marked, Unmarked those
// not marked whose flags it cleared, NotSaved the changed records that
// could not be written. A failed read ends it as WalkReadError: the runs
// before it are written, no record after it is looked at. When name (see
// userfile/write.h) no longer leads to file, a run is refused and the walk
// ends as WalkReplaced: the runs before it went into the file while it was
// the user file, and the caller follows the name and marks again.
WalkResult MarkOldCallers(int file, const char* name, uint16_t start, uint16_t days, const WalkHooks& hooks,
                          const WriteHooks* writeHooks = nullptr);

// How mark old judges a caller: old, or spared and why.
enum CallerVerdict {
    CallerOld,        // older than the days, no credit, below Sysop
    CallerNoDate,     // the last call holds no date: never old
    CallerRecent,     // called within the days
    CallerHasCredit,  // old, but has credit
    CallerIsSysop,    // old, but Sysop or above
};
CallerVerdict JudgeCaller(const UserRecord& record, uint16_t days);

// True when the caller is older than days, has no credit and is below Sysop.
bool IsOldCaller(const UserRecord& record, uint16_t days);

// The Flags word mark old leaves on the record: its own with the deleted
// bit for an old caller, nothing for every other.
uint16_t MarkOldFlags(const UserRecord& record, uint16_t days);

// How setting or taking off one record's mark went.
enum MarkOutcome {
    MarkWritten,   // the Flags went in, every other byte as the slot held it
    MarkMoved,     // the slot holds another caller by now: its bytes stay as they are
    MarkGone,      // the file no longer reaches the slot: nothing written
    MarkLocked,    // another held the slot locked all the wait: nothing written
    MarkReadError, // the slot could not be read again: nothing written
    MarkReplaced,  // the name leads to another file now: nothing written (follow it)
    MarkFailed,    // the write fell short
};

struct MarkResult {
    MarkOutcome Outcome;
    UserRecord Record;  // MarkWritten, MarkMoved: the slot's bytes now
};

// Sets (marked true) or takes off the delete mark of record n of file,
// read as asRead, leaving the other flag bits as they are. Under a lock on
// the slot (waiting RecordLockMillis) the slot is read again, and the mark
// goes onto its fresh bytes, so whatever the board wrote there meanwhile
// stays; a slot that holds another caller by then (see SameCaller) keeps
// its bytes as they are. name is the file's name as the writes of
// userfile/write.h take it; hooks, which may be null, hear of the write.
MarkResult SetDeleteMark(int file, const char* name, uint16_t n, const UserRecord& asRead, bool marked,
                         const WriteHooks* hooks = nullptr);

#endif
