// Saving a changed record back before the editor moves on, and following
// the user file's name. The record layer writes, merges or refuses; the
// editor says what happened.
#include "core/editor.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "userfile/boardsafe.h"
#include "userfile/record.h"
#include "userfile/stamp.h"
#include "userfile/write.h"

bool FollowUserFile(FormState* form) {
    FileNameCheck check = FollowFileName(&form->File, form->Path.c_str());
    if (check != FileReopened) return check == FileStillNamed;
    ShowStatus("File replaced, reopened");
    // An unsaved change stays on the form for the save to merge.
    if (!RecordChanged(*form) && form->InFile) LoadRecord(form, form->Number);
    return true;
}

bool SaveFirst(FormState* form) {
    if (!RecordChanged(*form)) return true;
    ShowStatus("Saving First");
    if (!FollowUserFile(form)) {
        ShowStatus("Cant save record");
        return false;
    }
    WriteDateStamp(form->Record.FirstCalled);
    // A purge by another program may swap a new file in while the save
    // waits for its lock: the save then goes into the file now under the
    // name, where the caller's slot is looked at afresh.
    WriteHooks hooks = BeginJournalRun(form, form->InFile ? "edit" : "new");
    SaveResult result;
    for (int tries = 0;; ++tries) {
        result = form->InFile
                     ? SaveRecordTo(form->File, form->Path.c_str(), form->Number, form->AsRead, form->Record, &hooks)
                     : AppendRecordTo(form->File, form->Path.c_str(), form->Record, &hooks);
        if (result.Outcome != SaveReplaced || tries == 2 || !FollowUserFile(form)) break;
    }
    bool journaled = EndJournalRun(form);
    // Said after the command's own message, which would hide it at once.
    switch (result.Outcome) {
    case SaveWritten: break;
    case SaveMerged: FormatString(form->SaveNote, sizeof form->SaveNote, "merged with board's update"); break;
    case SaveAppended:
        if (result.Number != form->Number)
            FormatString(form->SaveNote, sizeof form->SaveNote, "saved as Recd #%u",
                         unsigned(result.Number));
        break;
    case SaveGone: ShowStatus("Record gone"); return false;
    case SaveMoved: ShowStatus("Record moved"); return false;
    case SaveLocked: ShowStatus("Record locked"); return false;
    case SaveFileFull: ShowStatus("File full"); return false;
    case SaveFailed:
    case SaveReplaced: ShowStatus("Cant save record"); return false;
    }
    if (!journaled) {
        char note[sizeof form->SaveNote];
        FormatString(note, sizeof note, "%s%s", form->SaveNote[0] ? form->SaveNote : "Saved",
                     ", not journaled");
        FormatString(form->SaveNote, sizeof form->SaveNote, "%s", note);
    }
    TakeRecord(form, result.Number, result.Record, true);
    return true;
}
