// Mark old callers. Only records whose bytes change are written. The
// records of a span of up to one read-ahead block, from the first that
// changes to the last, go to the record layer's RewriteChangedSlots, which
// locks the span, looks at the name and reads the slots again once, then
// writes each group of neighbouring changed records in one write: a
// record the board rewrote since the walk read it is judged afresh on its
// new bytes, never overwritten with the stale ones.
#include "userfile/markold.h"

#include <cstring>

#include "userfile/boardsafe.h"
#include "userfile/record.h"
#include "userfile/stamp.h"
#include "userfile/walk.h"
#include "userfile/write.h"

namespace {

// A span is at most one read-ahead block: its lock is held for one read
// and the writes of its changed records.
const unsigned RunRecords = WalkAheadRecords;

// Neighbouring records from the first that changes, waiting to be written
// together: the ones that change have After unlike Before.
struct Run {
    int File;
    const char* Name;
    uint16_t Days;
    const WriteHooks* Hooks;
    unsigned First, Count;
    unsigned Marked;                // the pass's count so far
    unsigned Unmarked;              // records not marked whose flags it cleared, so far
    bool ReadFailed;                // reading a run again failed: the walk ends
    bool Replaced;                  // the name leads to another file: the walk ends
    UserRecord* Before;             // the records as the walk read them
    UserRecord* After;              // the same with their new Flags
};

// The spans' records, kept between passes: too large for the stack.
UserRecord SpanBefore[RunRecords], SpanAfter[RunRecords];

uint16_t NewFlags(const UserRecord& r, uint16_t days, bool* marked) {
    *marked = IsOldCaller(r, days);
    return *marked ? uint16_t(Word(r.Flags) | DeletedFlag) : 0;
}

// A record the board rewrote after the walk read it is judged afresh on
// its new bytes, and the counts follow the new verdict.
void Rejudge(void* context, uint32_t, const UserRecord& asRead, const UserRecord& fresh, UserRecord* out) {
    Run* run = (Run*)context;
    bool wasMarked = IsOldCaller(asRead, run->Days), nowMarked;
    *out = fresh;
    SetWord(out->Flags, NewFlags(fresh, run->Days, &nowMarked));
    run->Marked = run->Marked - (wasMarked ? 1 : 0) + (nowMarked ? 1 : 0);
    // Only the records of a span that change are remade, so one the walk
    // did not mark was one it unmarked.
    bool nowUnmarked = !nowMarked && Word(fresh.Flags) != 0;
    run->Unmarked = run->Unmarked - (wasMarked ? 0 : 1) + (nowUnmarked ? 1 : 0);
}

// Writes the waiting run; counts records that could not be written in
// *failed.
void FlushRun(Run* run, unsigned* failed) {
    // The records after the last that changes are not held locked.
    while (run->Count && std::memcmp(&run->Before[run->Count - 1], &run->After[run->Count - 1], RecordSize) == 0)
        --run->Count;
    if (run->Count == 0) return;
    RunResult result = RewriteChangedSlots(run->File, run->Name, uint16_t(run->First), run->Count, run->Before,
                                           run->After, Rejudge, run, run->Hooks);
    *failed += result.NotSaved;
    if (result.ReadFailed || result.Replaced) {
        // Counted as the walk met them, never written.
        for (unsigned i = 0; i < run->Count; ++i)
            if (std::memcmp(&run->Before[i], &run->After[i], RecordSize) != 0)
                --(IsOldCaller(run->Before[i], run->Days) ? run->Marked : run->Unmarked);
        run->ReadFailed = result.ReadFailed;
        run->Replaced = result.Replaced;
    }
    run->Count = 0;
}

// One record's mark, put onto the fresh bytes of its slot.
struct OneMark {
    bool Marked;  // set, or taken off
    bool Moved;   // the slot held another caller: written back as it was
};

uint16_t WithMark(const UserRecord& r, bool marked) {
    uint16_t flags = Word(r.Flags);
    return uint16_t(marked ? flags | DeletedFlag : flags & ~DeletedFlag);
}

void RemarkFresh(void* context, uint32_t, const UserRecord& asRead, const UserRecord& fresh, UserRecord* out) {
    OneMark* mark = (OneMark*)context;
    *out = fresh;
    if (!SameCaller(fresh, asRead)) {
        mark->Moved = true;
        return;
    }
    SetWord(out->Flags, WithMark(fresh, mark->Marked));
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

WalkResult MarkOldCallers(int file, const char* name, uint16_t start, uint16_t days, const WalkHooks& hooks,
                          const WriteHooks* writeHooks) {
    Walk walk;
    BeginWalk(&walk, file, start);
    Run run;
    run.File = file;
    run.Name = name;
    run.Days = days;
    run.Hooks = writeHooks;
    run.Count = 0;
    run.Before = SpanBefore;
    run.After = SpanAfter;
    run.Marked = 0;
    run.Unmarked = 0;
    unsigned failed = 0;
    run.ReadFailed = false;
    run.Replaced = false;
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
            ++run.Marked;
            if (hooks.Marking) hooks.Marking(hooks.Context, walk.Number, record);
        }
        bool changes = newFlags != flags;
        if (changes && !marked) ++run.Unmarked;
        // A span starts at a record that changes and holds what follows it
        // in the file, changed or not, until it is a block long.
        if (run.Count == RunRecords || (run.Count && walk.Number != run.First + run.Count))
            FlushRun(&run, &failed);
        if (run.ReadFailed || run.Replaced) {
            if (changes) --(marked ? run.Marked : run.Unmarked);  // counted, never written
            break;
        }
        if (!changes && run.Count == 0) continue;
        if (run.Count == 0) run.First = walk.Number;
        run.Before[run.Count] = record;
        run.After[run.Count] = record;
        SetWord(run.After[run.Count].Flags, newFlags);
        ++run.Count;
    }
    FlushRun(&run, &failed);
    WalkResult result = WalkEndedAs(walk, outcome);
    if (run.ReadFailed) result.Outcome = WalkReadError;
    if (run.Replaced) result.Outcome = WalkReplaced;
    result.Marked = run.Marked;
    result.Unmarked = run.Unmarked;
    result.NotSaved = failed;
    return result;
}

MarkResult SetDeleteMark(int file, const char* name, uint16_t n, const UserRecord& asRead, bool marked,
                         const WriteHooks* hooks) {
    MarkResult result;
    std::memset(&result, 0, sizeof result);
    OneMark mark = {marked, false};
    UserRecord before = asRead, after = asRead;
    SetWord(after.Flags, WithMark(asRead, marked));
    RunResult run = RewriteRun(file, name, n, 1, &before, &after, RemarkFresh, &mark, hooks);
    if (run.Replaced)
        result.Outcome = MarkReplaced;
    else if (run.ReadFailed)
        result.Outcome = MarkReadError;
    else if (run.Written == 1)
        result.Outcome = mark.Moved ? MarkMoved : MarkWritten;
    else if (CountRecords(file) < n)
        result.Outcome = MarkGone;
    else
        result.Outcome = run.Locked ? MarkLocked : MarkFailed;
    if (run.Written == 1) result.Record = after;
    return result;
}
