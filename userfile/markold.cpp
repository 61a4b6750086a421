// Mark old callers.
#include "userfile/markold.h"

#include <cstring>

#include "screen/display.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "userfile/record.h"
#include "userfile/stamp.h"
#include "userfile/walk.h"

bool IsOldCaller(uint16_t days) {
    const UserRecord& r = RecordBuffer;
    return DaysBetween(r.LastCalled, TodayStamp) > days && SignedWord(r.Credit) == 0 &&
           SignedWord(r.Privilege) < Sysop;
}

void MarkOldCallers(uint16_t days) {
    Walk walk;
    BeginWalk(&walk);
    unsigned count = 0, failed = 0;
    while (WalkStep(&walk)) {
        if (PollKey() == KeyEscape) break;
        char message[40];
        FormatString(message, sizeof message, "Checking Recd #%u", unsigned(CurrentRecord));
        bool drawn = ShowProgress(message);
        uint16_t flags = Word(RecordBuffer.Flags);
        uint16_t newFlags = 0;
        if (IsOldCaller(days)) {
            newFlags = uint16_t(flags | DeletedFlag);
            ++count;
            if (drawn) ShowRecord();
        }
        if (newFlags != flags) {
            SetWord(RecordBuffer.Flags, newFlags);
            if (!WriteRecord()) ++failed;
        }
    }
    char message[40];
    if (failed)
        FormatString(message, sizeof message, "Marked %u, %u not saved", count, failed);
    else
        FormatString(message, sizeof message, "Marked %u as deleted", count);
    ShowStatus(message);
}
