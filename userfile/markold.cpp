// Mark old callers. Only records whose bytes change are written, and runs
// of neighbouring changed records go back in one write. Just before a run
// is written its slots are locked and read again: a record the board
// rewrote since the walk read it is judged afresh on its new bytes, never
// overwritten with the stale ones.
#include "userfile/markold.h"

#include <cstring>

#include "system/files.h"
#include "userfile/boardsafe.h"
#include "userfile/record.h"
#include "userfile/stamp.h"
#include "userfile/walk.h"

namespace {

const unsigned RunRecords = 91;

// Neighbouring changed records waiting to be written together.
struct Run {
    int File;
    uint16_t Days;
    unsigned First, Count;
    UserRecord Before[RunRecords];  // the records as the walk read them
    UserRecord After[RunRecords];   // the same with their new Flags
};

uint16_t NewFlags(const UserRecord& r, uint16_t days, bool* marked) {
    *marked = IsOldCaller(r, days);
    return *marked ? uint16_t(Word(r.Flags) | DeletedFlag) : 0;
}

// Writes the waiting run; counts records that could not be written in
// *failed and corrects *count and *unmarked for records the board changed
// meanwhile.
void FlushRun(Run* run, unsigned* count, unsigned* unmarked, unsigned* failed) {
    if (run->Count == 0) return;
    UserRecord fresh[RunRecords];
    int64_t offset = int64_t(run->First - 1) * RecordSize;
    int64_t length = int64_t(run->Count) * RecordSize;
    // A board that locks its records is kept out from the read to the
    // write; one the lock does not stop is caught by the read.
    if (FileLockRange(run->File, offset, length, RecordLockMillis) == -1) {
        *failed += run->Count;
        run->Count = 0;
        return;
    }
    unsigned got = FileReadAt(run->File, fresh, run->Count * RecordSize, offset) / RecordSize;
    if (got < run->Count) {  // the file was cut short meanwhile: those are gone
        *failed += run->Count - got;
        run->Count = got;
    }
    for (unsigned i = 0; i < run->Count; ++i) {
        if (std::memcmp(&fresh[i], &run->Before[i], RecordSize) == 0) continue;
        bool wasMarked = IsOldCaller(run->Before[i], run->Days), nowMarked;
        run->After[i] = fresh[i];
        SetWord(run->After[i].Flags, NewFlags(fresh[i], run->Days, &nowMarked));
        *count = *count - (wasMarked ? 1 : 0) + (nowMarked ? 1 : 0);
        // Every record of a run changes, so one the walk did not mark was
        // one it unmarked.
        bool nowUnmarked = !nowMarked && Word(fresh[i].Flags) != 0;
        *unmarked = *unmarked - (wasMarked ? 0 : 1) + (nowUnmarked ? 1 : 0);
    }
    if (run->Count &&
        FileWriteAt(run->File, run->After, run->Count * RecordSize, offset) != run->Count * RecordSize)
        *failed += run->Count;
    FileUnlockRange(run->File, offset, length);
    run->Count = 0;
}

}  // namespace

CallerVerdict JudgeCaller(const UserRecord& r, uint16_t days) {
    if (DaysBetween(r.LastCalled, TodayStamp) <= days)
        return DayNumber(r.LastCalled) == 0 ? CallerNoDate : CallerRecent;
    if (SignedWord(r.Credit) != 0) return CallerHasCredit;
    if (SignedWord(r.Privilege) >= Sysop) return CallerIsSysop;
    return CallerOld;
}

bool IsOldCaller(const UserRecord& r, uint16_t days) { return JudgeCaller(r, days) == CallerOld; }

uint16_t MarkOldFlags(const UserRecord& r, uint16_t days) {
    bool marked;
    return NewFlags(r, days, &marked);
}

WalkResult MarkOldCallers(int file, uint16_t start, uint16_t days, const WalkHooks& hooks) {
    Walk walk;
    BeginWalk(&walk, file, start);
    Run run;
    run.File = file;
    run.Days = days;
    run.Count = 0;
    unsigned count = 0, unmarked = 0, failed = 0;
    WalkOutcome outcome = WalkEnded;
    while (WalkStep(&walk)) {
        if (WalkShouldStop(hooks, walk.Number)) {
            outcome = WalkStopped;
            break;
        }
        const UserRecord& record = *walk.Current;
        bool marked;
        uint16_t flags = Word(record.Flags);
        uint16_t newFlags = NewFlags(record, days, &marked);
        if (marked) {
            ++count;
            if (hooks.Marking) hooks.Marking(hooks.Context, walk.Number, record);
        }
        if (newFlags == flags) continue;
        if (!marked) ++unmarked;
        if (run.Count == RunRecords || (run.Count && walk.Number != run.First + run.Count))
            FlushRun(&run, &count, &unmarked, &failed);
        if (run.Count == 0) run.First = walk.Number;
        run.Before[run.Count] = record;
        run.After[run.Count] = record;
        SetWord(run.After[run.Count].Flags, newFlags);
        ++run.Count;
    }
    FlushRun(&run, &count, &unmarked, &failed);
    WalkResult result = WalkEndedAs(walk, outcome);
    result.Marked = count;
    result.Unmarked = unmarked;
    result.NotSaved = failed;
    return result;
}
