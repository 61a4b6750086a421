// The bounded walk. Records come from a read-ahead block, one system call
// per block instead of per record; the start record, when the walk comes
// back to it, is read afresh from the file.
#include "userfile/walk.h"

namespace {

// Like ReadRecordFrom, from the read-ahead block: the walk's record is the
// block's own copy, not copied out, until the block is read again.
bool ReadAhead(Walk* walk, uint16_t n) {
    if (walk->AheadFirst == 0 || n < walk->AheadFirst || n >= walk->AheadFirst + walk->AheadCount) {
        // The record read last must outlive the block, which a failed or
        // short read would overwrite too.
        if (walk->Current != &walk->Record) {
            walk->Record = *walk->Current;
            walk->Current = &walk->Record;
        }
        walk->AheadFirst = n;
        int got = ReadRecordBlock(walk->File, walk->Ahead, WalkAheadRecords, n);
        if (got < 0) walk->ReadFailed = true;
        walk->AheadCount = got < 0 ? 0 : unsigned(got);
        if (walk->AheadCount == 0) {
            walk->AheadFirst = 0;
            return false;
        }
    }
    walk->Current = &walk->Ahead[n - walk->AheadFirst];
    return true;
}

}  // namespace

void BeginWalk(Walk* walk, int file, uint16_t start) {
    walk->File = file;
    walk->Start = start;
    walk->Number = start;
    walk->HasRecord = false;
    walk->Current = &walk->Record;
    walk->Wraps = 0;
    walk->ReadFailed = false;
    walk->AheadFirst = 0;
    walk->AheadCount = 0;
}

bool WalkStep(Walk* walk) {
    uint16_t n = walk->Number;
    for (;;) {
        bool read = false;
        if (n < MaxRecordNumber) {
            ++n;
            if (n != walk->Start) {
                read = ReadAhead(walk, n);
            } else if (ReadRecordFrom(walk->File, n, &walk->Record)) {
                walk->Current = &walk->Record;
                read = true;
            }
        }
        if (walk->ReadFailed) return false;
        if (!read) {
            // Started past the last record, or the file holds none: one
            // pass is all a walk may take.
            if (++walk->Wraps >= 2) return false;
            n = 0;
            continue;
        }
        walk->Number = n;
        walk->HasRecord = true;
        return n != walk->Start;
    }
}

WalkResult WalkEndedAs(const Walk& walk, WalkOutcome outcome) {
    WalkResult result;
    result.Outcome = walk.ReadFailed ? WalkReadError : outcome;
    result.Number = walk.Number;
    result.HasRecord = walk.HasRecord;
    if (walk.HasRecord) result.Record = *walk.Current;
    result.Marked = 0;
    result.Unmarked = 0;
    result.NotSaved = 0;
    return result;
}

bool WalkShouldStop(const WalkHooks& hooks, uint16_t number) {
    return hooks.Stop && hooks.Stop(hooks.Context, number);
}

WalkResult FindNextMarked(int file, uint16_t start, const WalkHooks& hooks) {
    Walk walk;
    BeginWalk(&walk, file, start);
    while (WalkStep(&walk)) {
        if (Word(walk.Current->Flags) & DeletedFlag) return WalkEndedAs(walk, WalkFound);
        if (WalkShouldStop(hooks, walk.Number)) return WalkEndedAs(walk, WalkStopped);
    }
    return WalkEndedAs(walk, WalkEnded);
}
