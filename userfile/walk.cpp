// The bounded walk. Records come from a read-ahead block, one system call
// per block instead of per record; the start record, when the walk comes
// back to it, is read afresh from the file.
#include "userfile/walk.h"

#include "screen/form.h"
#include "userfile/record.h"

namespace {

const unsigned AheadRecords = 91;  // about 16 KB per read
UserRecord Ahead[AheadRecords];
unsigned AheadFirst = 0;           // record number of Ahead[0]; 0 when empty
unsigned AheadCount = 0;           // whole records in Ahead

// Like ReadRecord, from the read-ahead block.
bool ReadAheadRecord(uint16_t n) {
    if (AheadFirst == 0 || n < AheadFirst || n >= AheadFirst + AheadCount) {
        AheadFirst = n;
        AheadCount = ReadRecordBlock(Ahead, AheadRecords, n);
        if (AheadCount == 0) {
            AheadFirst = 0;
            return false;
        }
    }
    RecordBuffer = Ahead[n - AheadFirst];
    return true;
}

}  // namespace

void BeginWalk(Walk* walk) {
    walk->Start = CurrentRecord;
    walk->LastRead = 0;
    walk->Wraps = 0;
    AheadFirst = 0;
    ResetProgress();
}

bool WalkStep(Walk* walk) {
    for (;;) {
        bool read = false;
        if (CurrentRecord < MaxRecordNumber) {
            ++CurrentRecord;
            read = CurrentRecord == walk->Start ? ReadRecord(CurrentRecord)
                                                : ReadAheadRecord(CurrentRecord);
        }
        if (!read) {
            // Started past the last record, or the file holds none: one
            // pass is all a walk may take.
            if (++walk->Wraps >= 2) {
                CurrentRecord = walk->LastRead ? walk->LastRead : walk->Start;
                return false;
            }
            CurrentRecord = 0;
            continue;
        }
        walk->LastRead = CurrentRecord;
        return CurrentRecord != walk->Start;
    }
}
