// The look at the user file while the editor waits for a command key: the
// board may rewrite the record on the form at any time, and a sysop who
// has changed nothing should see the board's bytes, not a stale copy.
// The modification time is looked at first, so a quiet file costs one
// status call a second.
#include <cstring>

#include "core/editor.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "userfile/boardsafe.h"
#include "userfile/record.h"

namespace {

// Where the cursor waits for the command key.
const int PromptRow = 0, PromptColumn = 9;

}  // namespace

void StartIdleWatch(IdleWatch* watch) {
    watch->SeenModified = -1;
    watch->Settled = false;
}

void RefreshIfChanged(FormState* form, IdleWatch* watch) {
    if (RecordChanged(*form) || !form->InFile) return;
    if (FollowFileName(&form->File, form->Path.c_str()) == FileReopened) {
        ShowStatus("File replaced, reopened");
        LoadRecord(form, form->Number);
        ShowFormRecord(*form);
        MoveCursor(PromptRow, PromptColumn);
        StartIdleWatch(watch);
        return;
    }
    // A write in the same clock tick as the last look leaves the time as
    // it was, so the bytes are looked at once more after the time moved.
    int64_t modified = FileModifiedNanos(form->File);
    if (modified == watch->SeenModified && watch->Settled) return;
    watch->Settled = modified == watch->SeenModified;
    watch->SeenModified = modified;
    UserRecord fresh;
    if (!ReadRecordFrom(form->File, form->Number, &fresh)) return;
    if (std::memcmp(&fresh, &form->AsRead, RecordSize) == 0) return;
    TakeRecord(form, form->Number, fresh, true);
    ShowFormRecord(*form);
    ShowStatus("Updated by board");
    MoveCursor(PromptRow, PromptColumn);
}
