// The record on the form: taking one from the file, and saving a changed
// one back before the editor moves on. The record layer writes, merges or
// refuses; the editor says what happened.
#include "core/editor.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "userfile/boardsafe.h"
#include "userfile/record.h"
#include "userfile/write.h"

void TakeRecord(uint16_t n, const UserRecord& record, bool inFile) {
    RecordBuffer = record;
    RecordAsRead = record;
    RecordInFile = inFile;
    RecordDirty = false;
    CurrentRecord = n;
}

bool LoadRecord(uint16_t n) {
    UserRecord record;
    if (!ReadRecordFrom(UserFile, n, &record)) return false;
    TakeRecord(n, record, true);
    return true;
}

bool FollowUserFile() {
    FileNameCheck check = FollowFileName(&UserFile, UserFilePath.c_str());
    if (check != FileReopened) return check == FileStillNamed;
    ShowStatus("File replaced, reopened");
    // An unsaved change stays on the form for the save to merge.
    if (!RecordDirty && RecordInFile) LoadRecord(CurrentRecord);
    return true;
}

bool SaveFirst() {
    if (!RecordDirty) return true;
    ShowStatus("Saving First");
    if (!FollowUserFile()) {
        ShowStatus("Cant save record");
        return false;
    }
    StampRecord();
    // A purge by another program may swap a new file in while the save
    // waits for its lock: the save then goes into the file now under the
    // name, where the caller's slot is looked at afresh.
    SaveResult result;
    for (int tries = 0;; ++tries) {
        result = RecordInFile ? SaveRecordTo(UserFile, UserFilePath.c_str(), CurrentRecord, RecordAsRead, RecordBuffer)
                              : AppendRecordTo(UserFile, UserFilePath.c_str(), RecordBuffer);
        if (result.Outcome != SaveReplaced || tries == 2 || !FollowUserFile()) break;
    }
    switch (result.Outcome) {
    case SaveWritten: break;
    case SaveMerged: ShowStatus("Merged with board's update"); break;
    case SaveAppended:
        if (result.Number != CurrentRecord) {
            char message[40];
            FormatString(message, sizeof message, "Saved as Recd #%u", unsigned(result.Number));
            ShowStatus(message);
        }
        break;
    case SaveGone: ShowStatus("Record gone"); return false;
    case SaveMoved: ShowStatus("Record moved"); return false;
    case SaveLocked: ShowStatus("Record locked"); return false;
    case SaveFileFull: ShowStatus("File full"); return false;
    case SaveFailed:
    case SaveReplaced: ShowStatus("Cant save record"); return false;
    }
    TakeRecord(result.Number, result.Record, true);
    return true;
}
