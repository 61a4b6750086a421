// The walk driver. A long walk must stay stoppable and visible without a
// system call per record, so the keyboard is looked at, and progress drawn,
// only when the progress pacing says a message is due.
#include "core/walkdriver.h"

#include "core/editor.h"
#include "screen/display.h"
#include "screen/form.h"
#include "screen/terminal.h"

namespace {

bool StopOnEsc(void* context, uint16_t number) {
    WalkDriver* driver = static_cast<WalkDriver*>(context);
    // Any other waiting key is taken and ignored.
    if (ProgressDue() && PollKey() == KeyEscape) return true;
    driver->Drawn = ShowProgress(driver->Format, number);
    return false;
}

void ShowMarked(void* context, uint16_t number, const UserRecord& record) {
    WalkDriver* driver = static_cast<WalkDriver*>(context);
    // Walks run only with no change on the form.
    if (driver->Drawn) ShowRecord(record, number, {false, bool(Word(record.Flags) & DeletedFlag)});
}

}  // namespace

void StartWalkDriver(WalkDriver* driver, const char* format) {
    driver->Format = format;
    driver->Drawn = false;
    driver->Hooks.Stop = StopOnEsc;
    driver->Hooks.Marking = ShowMarked;
    driver->Hooks.Context = driver;
    ResetProgress();
}

void TakeWalkEnd(FormState* form, const WalkResult& result) {
    if (result.HasRecord)
        TakeRecord(form, result.Number, result.Record, true);
    else
        form->Number = result.Number;
}
