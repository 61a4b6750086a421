// The bounded walk.
#include "userfile/walk.h"

#include "screen/form.h"
#include "userfile/record.h"

void BeginWalk(Walk* walk) {
    walk->Start = CurrentRecord;
    walk->LastRead = 0;
    walk->Wraps = 0;
    ResetProgress();
}

bool WalkStep(Walk* walk) {
    for (;;) {
        bool read = false;
        if (CurrentRecord < MaxRecordNumber) {
            ++CurrentRecord;
            read = ReadRecord(CurrentRecord);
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
