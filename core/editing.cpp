// The commands that change the record on the form, and the two that take
// a change back. They change the buffer only; the record reaches the file
// when the editor next saves.
#include <cstring>

#include "core/editor.h"
#include "input/field.h"
#include "input/scan.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "userfile/record.h"
#include "userfile/survey.h"

void ChangeName() {
    if (!EnterField(RecordBuffer.Name, "Name: ", 0, 2, 35, true)) return;
    RecordDirty = true;
    // The board logs callers in by name, so a second caller of the same
    // name is worth a word; the name is the sysop's to keep.
    uint16_t same = FirstWithName(UserFile, RecordBuffer.Name, sizeof RecordBuffer.Name, CurrentRecord);
    if (same != 0) {
        char message[40];
        FormatString(message, sizeof message, "Same name as Recd #%u", unsigned(same));
        ShowStatus(message);
    }
}

void ChangeCity() {
    if (EnterField(RecordBuffer.City, "City, ST: ", 0, 3, 35, true)) RecordDirty = true;
}

void ChangePassword() {
    if (EnterField(RecordBuffer.Password, "Password: ", 0, 1, 15, true, true)) RecordDirty = true;
}

void ChangePrivilege() {
    ShowStatus("Change Privelege");
    char answer[84];
    if (!EnterField(answer, "Privelege (Twit, Disgrace, Normal, Priveleged, Extra, Sysop): ", 0, 1,
                    1, true))
        return;
    RecordDirty = true;
    int level;
    switch (answer[0]) {
    case 'T': level = Twit; break;
    case 'D': level = Disgrace; break;
    case 'N': level = Normal; break;
    case 'P': level = Priveleged; break;
    case 'E': level = Extra; break;
    case 'S': level = Sysop; break;
    default: return;
    }
    SetWord(RecordBuffer.Privilege, uint16_t(level));
}

void ChangeArea(bool fileArea) {
    ShowStatus(fileArea ? "Change Default File Area" : "Change Default Msg Area");
    char answer[84];
    if (!EnterField(answer, "Enter Area Number 1 - N: ", 0, 1, 10, false)) return;
    uint16_t n = ReadNumber(answer);
    if (n == 0) return;
    RecordDirty = true;
    SetWord(fileArea ? RecordBuffer.FileArea : RecordBuffer.MsgArea, n);
}

void SetCredit() {
    ShowStatus("Set Credit (clear debit)");
    char answer[84];
    if (!EnterField(answer, "Enter add'tl credit (dollars): ", 0, 1, 10, false)) return;
    const char* p = answer;
    long credit = SignedWord(RecordBuffer.Credit);
    if (*p == '=') {
        credit = 0;
        ++p;
    }
    credit += 100L * ReadNumber(p);
    // The field holds 32767 cents; a sum past that would turn negative.
    if (credit > 32767) {
        ShowStatus("Credit too large");
        return;
    }
    SetWord(RecordBuffer.Credit, uint16_t(credit));
    SetWord(RecordBuffer.Debit, 0);
    RecordDirty = true;
}

void MarkDeleted() {
    SetWord(RecordBuffer.Flags, Word(RecordBuffer.Flags) | DeletedFlag);
    RecordDirty = true;
    ShowStatus("Deleted");
}

void Undelete() {
    unsigned flags = Word(RecordBuffer.Flags);
    if (!(flags & DeletedFlag)) {
        ShowStatus("Not deleted");
        return;
    }
    SetWord(RecordBuffer.Flags, flags & ~DeletedFlag);
    RecordDirty = true;
    ShowStatus("Undeleted");
}

void Revert() {
    if (!RecordDirty) {
        ShowStatus("No changes");
        return;
    }
    if (!RecordInFile) {
        // Never written: back to the new caller as E made it.
        TakeRecord(CurrentRecord, RecordAsRead, false);
    } else {
        FollowUserFile();
        if (!LoadRecord(CurrentRecord)) {
            // The changes stay rather than leave a record that is neither.
            ShowStatus(CurrentRecord > CountRecords(UserFile) ? "Record gone" : "Cant read record");
            return;
        }
    }
    ShowStatus("Changes dropped");
}
