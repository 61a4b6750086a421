// Mark old callers. Only records whose bytes change are written, and runs
// of neighbouring changed records go back in one write. Just before a run
// is written its slots are read again: a record the board rewrote since the
// walk read it is judged afresh on its new bytes, never overwritten with
// the stale ones.
#include "userfile/markold.h"

#include <cstring>

#include "screen/display.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "userfile/record.h"
#include "userfile/stamp.h"
#include "userfile/walk.h"

namespace {

const unsigned RunRecords = 91;
UserRecord RunBefore[RunRecords];  // the records as the walk read them
UserRecord RunAfter[RunRecords];   // the same with their new Flags
unsigned RunFirst = 0, RunCount = 0;

uint16_t NewFlags(const UserRecord& r, uint16_t days, bool* marked) {
    *marked = IsOldCaller(r, days);
    return *marked ? uint16_t(Word(r.Flags) | DeletedFlag) : 0;
}

// Writes the waiting run; counts records that could not be written in
// *failed and corrects *count for records the board changed meanwhile.
void FlushRun(uint16_t days, unsigned* count, unsigned* failed) {
    if (RunCount == 0) return;
    static UserRecord fresh[RunRecords];
    int64_t offset = int64_t(RunFirst - 1) * RecordSize;
    unsigned got = FileReadAt(UserFile, fresh, RunCount * RecordSize, offset) / RecordSize;
    if (got < RunCount) {  // the file was cut short meanwhile: those are gone
        *failed += RunCount - got;
        RunCount = got;
    }
    for (unsigned i = 0; i < RunCount; ++i) {
        if (std::memcmp(&fresh[i], &RunBefore[i], RecordSize) == 0) continue;
        bool wasMarked = IsOldCaller(RunBefore[i], days), nowMarked;
        RunAfter[i] = fresh[i];
        SetWord(RunAfter[i].Flags, NewFlags(fresh[i], days, &nowMarked));
        *count = *count - (wasMarked ? 1 : 0) + (nowMarked ? 1 : 0);
    }
    if (RunCount && FileWriteAt(UserFile, RunAfter, RunCount * RecordSize, offset) !=
                        RunCount * RecordSize)
        *failed += RunCount;
    RunCount = 0;
}

}  // namespace

bool IsOldCaller(const UserRecord& r, uint16_t days) {
    return DaysBetween(r.LastCalled, TodayStamp) > days && SignedWord(r.Credit) == 0 &&
           SignedWord(r.Privilege) < Sysop;
}

void MarkOldCallers(uint16_t days) {
    Walk walk;
    BeginWalk(&walk);
    unsigned count = 0, failed = 0;
    RunCount = 0;
    while (WalkStep(&walk)) {
        if (PollKey() == KeyEscape) break;
        bool drawn = ShowProgress("Checking Recd #%u", CurrentRecord);
        bool marked;
        uint16_t flags = Word(RecordBuffer.Flags);
        uint16_t newFlags = NewFlags(RecordBuffer, days, &marked);
        if (marked) {
            ++count;
            if (drawn) ShowRecord();
        }
        if (newFlags == flags) continue;
        if (RunCount == RunRecords || (RunCount && CurrentRecord != RunFirst + RunCount))
            FlushRun(days, &count, &failed);
        if (RunCount == 0) RunFirst = CurrentRecord;
        RunBefore[RunCount] = RecordBuffer;
        SetWord(RecordBuffer.Flags, newFlags);
        RunAfter[RunCount++] = RecordBuffer;
    }
    FlushRun(days, &count, &failed);
    char message[40];
    if (failed)
        FormatString(message, sizeof message, "Marked %u, %u not saved", count, failed);
    else
        FormatString(message, sizeof message, "Marked %u as deleted", count);
    ShowStatus(message);
}
