// The record on the form: taking one from the file or as a new caller,
// telling whether it holds a change, and showing it.
#include "core/formstate.h"

#include <cstring>

#include "screen/display.h"

bool RecordChanged(const FormState& form) {
    return std::memcmp(&form.Record, &form.AsRead, sizeof form.Record) != 0;
}

void TakeRecord(FormState* form, uint16_t n, const UserRecord& record, bool inFile) {
    form->Record = record;
    form->AsRead = record;
    form->InFile = inFile;
    form->Number = n;
}

bool LoadRecord(FormState* form, uint16_t n) {
    UserRecord record;
    if (!ReadRecordFrom(form->File, n, &record)) return false;
    TakeRecord(form, n, record, true);
    return true;
}

void ShowFormRecord(const FormState& form) {
    bool marked = Word(form.Record.Flags) & DeletedFlag;
    ShowRecord(form.Record, form.Number, {RecordChanged(form), marked, form.Focus});
}

WriteHooks BeginJournalRun(FormState* form, const char* action) {
    JournalBeginRun(&form->Changes, action);
    return JournalHooks(&form->Changes);
}

bool EndJournalRun(FormState* form) { return JournalEndRun(&form->Changes); }
