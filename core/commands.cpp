// The command dispatcher, navigation between records, and quit. Every
// command that puts another record into the buffer saves a changed one
// first, and goes no further when that save fails.
#include <cstring>

#include "core/editor.h"
#include "input/field.h"
#include "input/scan.h"
#include "screen/form.h"
#include "screen/help.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "system/process.h"
#include "userfile/record.h"

namespace {

// Set when quit could not save; a second Q at once then quits without it.
bool QuitWithoutSaving = false;

void NextCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Next");
    if (CurrentRecord >= MaxRecordNumber || !LoadRecord(uint16_t(CurrentRecord + 1)))
        ShowStatus("Last One");
}

void PreviousCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Previous");
    if (CurrentRecord <= 1 || !LoadRecord(uint16_t(CurrentRecord - 1))) ShowStatus("First One");
}

void BeginningCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Beginning");
    if (!LoadRecord(1)) CurrentRecord = 1;
}

// Stops on the last record, or stays where it is when no record follows.
void EndCommand() {
    if (!SaveFirst()) return;
    ShowStatus("End");
    unsigned count = CountRecords(UserFile);
    uint16_t n = count > CurrentRecord ? uint16_t(count) : CurrentRecord;
    if (!LoadRecord(n)) CurrentRecord = n;
}

void PickCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Position to Record Number");
    char answer[84];
    if (!EnterField(answer, "Enter Record Number 1 - N: ", 0, 1, 10, false)) return;
    uint16_t n = ReadNumber(answer);
    if (n == 0) return;
    if (!LoadRecord(n)) ShowStatus("No such Record");
}

// A new caller one past the last record; its opaque bytes come from the
// last record. Its number is the one it will have if the board appends no
// caller before it is saved.
void EnterNewCommand() {
    if (!SaveFirst()) return;
    ShowStatus("Enter New");
    unsigned count = CountRecords(UserFile);
    if (count >= MaxRecordNumber) {
        ShowStatus("File full");
        return;
    }
    UserRecord record = RecordBuffer;
    uint16_t n = CurrentRecord;
    if (count >= CurrentRecord) {
        ReadRecordFrom(UserFile, uint16_t(count), &record);
        n = uint16_t(count + 1);
    }
    SetNewCaller(&record);
    TakeRecord(n, record, false);
}

void QuitCommand(bool secondTry) {
    if (!SaveFirst() && !secondTry) {
        QuitWithoutSaving = true;
        return;
    }
    EndEditor(0, false);
}

}  // namespace

void ResetCommands() { QuitWithoutSaving = false; }

void EndEditor(int code, bool save) {
    // Going away with the change unsaved is a failure the caller can see.
    if (save && !SaveFirst()) code = 1;
    FileClose(UserFile);
    UserFile = -1;
    CloseHelpFile();
    MoveCursor(TerminalGeometry.BottomRow, 0);
    EraseToEndOfLine();
    MoveCursor(TerminalGeometry.BottomRow - 1, 0);
    EraseToEndOfLine();
    SendScreen();
    ProcessExit(code);
}

void DispatchCommand(int key) {
    bool quitArmed = QuitWithoutSaving;
    QuitWithoutSaving = false;
    if (key < 256) key = LowerAscii((unsigned char)key);  // named keys lie above
    switch (key) {
    case '.': case '>': case '+': case '=': case KeyDown: case KeyPageDown: NextCommand(); break;
    case ',': case '<': case '-': case '_': case KeyUp: case KeyPageUp: PreviousCommand(); break;
    case 'b': case KeyHome: BeginningCommand(); break;
    case 'z': case KeyEnd: EndCommand(); break;
    case 'a': PickCommand(); break;
    case 'e': EnterNewCommand(); break;
    case 'q': QuitCommand(quitArmed); break;
    case '?': HelpCommand(); break;
    case 'n': ChangeName(); break;
    case 'c': ChangeCity(); break;
    case 'p': ChangePassword(); break;
    case 'v': ChangePrivilege(); break;
    case 'm': ChangeArea(false); break;
    case 'k': ChangeArea(true); break;
    case '$': SetCredit(); break;
    case 'd': MarkDeleted(); break;
    case 'u': Undelete(); break;
    case 'r': Revert(); break;
    case 'f': FindCommand(); break;
    case 'o': MarkOldCommand(); break;
    case '!': PurgeCommand(); break;
    case 'i': NextMarkedCommand(); break;
    default: FlushKeys(); break;
    }
}
