// The commands that read other records or rewrite the file: find, mark
// old, purge, and the walk to the next marked record.
#include "core/editor.h"
#include "input/field.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "userfile/find.h"
#include "userfile/markold.h"
#include "userfile/purge.h"
#include "userfile/record.h"
#include "userfile/walk.h"

void FindCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Find Someone");
    PromptEntry("Who to look for", AnswerBuffer, 20);
    if (InputEnded || AnswerBuffer[0] == 0) return;
    FindByName(AnswerBuffer);
}

void MarkOldCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Mark Old Users as Deleted");
    char answer[84];
    if (!EnterField(answer, "Delete Users how many days old: ", 0, 1, 10, true)) return;
    int16_t days = int16_t(ReadNumber(answer));
    if (days < 2) {
        ShowStatus("Aborted");
        return;
    }
    MarkOldCallers(uint16_t(days));
}

void PurgeCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Purge Deleted");
    PurgeDeleted(UserFilePath);
}

void NextMarkedCommand() {
    if (!SaveFirst()) return;
    Walk walk;
    BeginWalk(&walk);
    while (WalkStep(&walk)) {
        if (Word(RecordBuffer.Flags) & DeletedFlag) break;
        if (PollKey() == KeyEscape) break;
        ShowProgress("Recd #%u", CurrentRecord);
    }
    // The status line ends on the message of the record before this one.
    FinishProgress();
}
