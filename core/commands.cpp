// The command dispatcher, navigation between records, and quit. Every
// command that puts another record on the form saves a changed one first,
// and goes no further when that save fails.
#include <cstring>

#include "core/commandtable.h"
#include "core/editor.h"
#include "core/answers.h"
#include "input/field.h"
#include "input/scan.h"
#include "screen/form.h"
#include "screen/help.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "system/process.h"
#include "userfile/record.h"

void NextCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    ShowStatus("Next");
    if (form->Number >= MaxRecordNumber || !LoadRecord(form, uint16_t(form->Number + 1)))
        ShowStatus("Last One");
}

void PreviousCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    ShowStatus("Previous");
    if (form->Number <= 1 || !LoadRecord(form, uint16_t(form->Number - 1))) ShowStatus("First One");
}

void BeginningCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    ShowStatus("Beginning");
    if (!LoadRecord(form, 1)) form->Number = 1;
}

// Stops on the last record, or stays where it is when no record follows.
void EndCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    ShowStatus("End");
    unsigned count = CountRecords(form->File);
    uint16_t n = count > form->Number ? uint16_t(count) : form->Number;
    if (!LoadRecord(form, n)) form->Number = n;
}

void PickCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    ShowStatus("Position to Record Number");
    char answer[84];
    EntryResult entry = EnterField(answer, "Enter Record Number 1 - N: ", NumberAnswer);
    if (entry == EntryCancelled) ShowStatus("Cancelled");
    if (entry != EntryStored) return;
    uint16_t n = ReadNumber(answer);
    if (n == 0) return;
    if (!LoadRecord(form, n)) ShowStatus("No such Record");
}

// A new caller one past the last record; its opaque bytes come from the
// last record. Its number is the one it will have if the board appends no
// caller before it is saved.
void EnterNewCommand(FormState* form) {
    if (!SaveFirst(form)) return;
    ShowStatus("Enter New");
    unsigned count = CountRecords(form->File);
    if (count >= MaxRecordNumber) {
        ShowStatus("File full");
        return;
    }
    UserRecord record = form->Record;
    uint16_t n = form->Number;
    if (count >= form->Number) {
        ReadRecordFrom(form->File, uint16_t(count), &record);
        n = uint16_t(count + 1);
    }
    SetNewCaller(&record);
    TakeRecord(form, n, record, false);
}

// A Q right after one whose save failed quits without the change.
void QuitCommand(FormState* form) {
    if (!SaveFirst(form) && !form->QuitArmed) {
        form->QuitArmed = true;
        return;
    }
    EndEditor(form, 0, false);
}

void EndEditor(FormState* form, int code, bool save) {
    // Going away with the change unsaved is a failure the caller can see.
    if (save && !SaveFirst(form)) code = 1;
    JournalDetach(&form->Changes);
    FileClose(form->File);
    form->File = -1;
    CloseHelpFile();
    MoveCursor(TerminalGeometry.BottomRow, 0);
    EraseToEndOfLine();
    MoveCursor(TerminalGeometry.BottomRow - 1, 0);
    EraseToEndOfLine();
    SendScreen();
    ProcessExit(code);
}

void DispatchCommand(FormState* form, int key) {
    const EditorCommand* command = CommandForKey(key);
    // Any other key between the two disarms the second Q.
    if (!command || command->Run != QuitCommand) form->QuitArmed = false;
    form->SaveNote[0] = 0;
    if (!command) {
        FlushKeys();
        return;
    }
    command->Run(form);
    if (form->SaveNote[0]) AddToStatus(form->SaveNote);
    form->SaveNote[0] = 0;
}
