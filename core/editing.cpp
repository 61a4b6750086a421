// The commands that change the record on the form, and the two that take
// a change back. They change the record on the form only; it reaches the
// file when the editor next saves. The text answers start from the
// field's value and take their limits from the field table; Esc in any
// answer leaves the record as it was.
#include <cstring>

#include "core/answers.h"
#include "core/editor.h"
#include "input/field.h"
#include "input/scan.h"
#include "screen/form.h"
#include "screen/terminal.h"
#include "userfile/fields.h"
#include "userfile/record.h"
#include "userfile/survey.h"

namespace {

// The text of a field as the answer's start: up to its zero, never past
// the field.
void FieldText(char* dest, size_t size, const RecordField& field, const UserRecord& record) {
    const char* text = (const char*)FieldBytes(field, record);
    size_t n = strnlen(text, field.Size - 1);
    if (n >= size) n = size - 1;
    std::memcpy(dest, text, n);
    dest[n] = 0;
}

// Puts text into the field on the form. Text that the file already holds
// there brings back the field's bytes as read, those behind the zero too,
// so an answer that gives the value back leaves no change.
void StoreText(FormState* form, const RecordField& field, const char* text) {
    char asRead[84];
    FieldText(asRead, sizeof asRead, field, form->AsRead);
    unsigned char* bytes = FieldBytes(field, &form->Record);
    if (std::strcmp(text, asRead) == 0) {
        std::memcpy(bytes, FieldBytes(field, form->AsRead), field.Size);
        return;
    }
    size_t n = strnlen(text, field.Size - 1);
    std::memcpy(bytes, text, n);
    bytes[n] = 0;
}

// Asks for a text field's new value, starting from the one it holds, into
// text; "Cancelled" after Esc.
EntryResult AskText(const FormState& form, const RecordField& field, const char* prompt, char* text,
                    bool fromValue = true, bool masked = false) {
    char start[84] = "";
    if (fromValue) FieldText(start, sizeof start, field, form.Record);
    EntryResult entry = EnterField(text, prompt, field.Rule, start, masked);
    if (entry == EntryCancelled) ShowStatus("Cancelled");
    return entry;
}

// The message and file areas: the answer starts from the area's number, and
// a number outside the field's range (0 among them) changes nothing.
void ChangeArea(FormState* form, const char* fieldName, const char* message) {
    const RecordField& field = *FieldByName(fieldName);
    ShowStatus(message);
    char start[16], answer[84];
    FormatString(start, sizeof start, "%ld", FieldWord(field, form->Record));
    EntryResult entry = EnterField(answer, "Enter Area Number 1 - N: ", NumberAnswer, start);
    if (entry == EntryCancelled) ShowStatus("Cancelled");
    if (entry != EntryStored) return;
    long n = ReadNumber(answer);
    if (n < field.Rule.Low || n > field.Rule.High) return;
    SetFieldWord(field, &form->Record, n);
}

}  // namespace

void ChangeName(FormState* form) {
    const RecordField& field = *FieldByName("Name");
    char name[84];
    EntryResult entry = AskText(*form, field, "Name: ", name);
    if (entry == EntryStored) StoreText(form, field, name);
    if (entry != EntryStored && entry != EntryKept) return;
    // The board logs callers in by name, so a second caller of the same
    // name is worth a word, even for a name kept as it was; the name is the
    // sysop's to keep.
    const UserRecord& r = form->Record;
    uint16_t same = FirstWithName(form->File, r.Name, sizeof r.Name, form->Number);
    if (same != 0) {
        char message[40];
        FormatString(message, sizeof message, "Same name as Recd #%u", unsigned(same));
        ShowStatus(message);
    }
}

void ChangeCity(FormState* form) {
    const RecordField& field = *FieldByName("City");
    char city[84];
    if (AskText(*form, field, "City, ST: ", city) == EntryStored) StoreText(form, field, city);
}

// The password is never shown, so its answer starts empty, and an empty
// answer cannot be told from a slip of the Enter key: it keeps the password.
void ChangePassword(FormState* form) {
    const RecordField& field = *FieldByName("Password");
    char password[84];
    if (AskText(*form, field, "Password: ", password, false, true) != EntryStored) return;
    if (password[0] == 0) {
        ShowStatus("Password unchanged");
        return;
    }
    StoreText(form, field, password);
}

void ChangePrivilege(FormState* form) {
    ShowStatus("Change Privelege");
    char answer[84];
    EntryResult entry =
        EnterField(answer, "Privelege (Twit, Disgrace, Normal, Priveleged, Extra, Sysop): ", LevelAnswer);
    if (entry == EntryCancelled) ShowStatus("Cancelled");
    if (entry != EntryStored) return;
    // Capitalised, the letter is the first of a level's name; any other
    // answer leaves the level.
    for (size_t i = 0; i < PrivilegeLevelCount; ++i)
        if (answer[0] != 0 && answer[0] == PrivilegeLevels[i].Name[0])
            SetWord(form->Record.Privilege, uint16_t(PrivilegeLevels[i].Level));
}

void ChangeMsgArea(FormState* form) { ChangeArea(form, "MsgArea", "Change Default Msg Area"); }

void ChangeFileArea(FormState* form) { ChangeArea(form, "FileArea", "Change Default File Area"); }

void SetCredit(FormState* form) {
    ShowStatus("Set Credit (clear debit)");
    char answer[84];
    EntryResult entry = EnterField(answer, "Enter add'tl credit (dollars): ", NumberAnswer);
    if (entry == EntryCancelled) ShowStatus("Cancelled");
    if (entry != EntryStored) return;
    const char* p = answer;
    long credit = SignedWord(form->Record.Credit);
    if (*p == '=') {
        credit = 0;
        ++p;
    }
    credit += 100L * ReadNumber(p);
    // The field holds 32767 cents; a sum past that would turn negative.
    if (credit > FieldByName("Credit")->Rule.High) {
        ShowStatus("Credit too large");
        return;
    }
    SetWord(form->Record.Credit, uint16_t(credit));
    SetWord(form->Record.Debit, 0);
}

void MarkDeleted(FormState* form) {
    SetWord(form->Record.Flags, Word(form->Record.Flags) | DeletedFlag);
    ShowStatus("Deleted");
}

void Undelete(FormState* form) {
    unsigned flags = Word(form->Record.Flags);
    if (!(flags & DeletedFlag)) {
        ShowStatus("Not deleted");
        return;
    }
    SetWord(form->Record.Flags, flags & ~DeletedFlag);
    ShowStatus("Undeleted");
}

void Revert(FormState* form) {
    if (!RecordChanged(*form)) {
        ShowStatus("No changes");
        return;
    }
    if (!form->InFile) {
        // Never written: back to the new caller as E made it.
        TakeRecord(form, form->Number, form->AsRead, false);
    } else {
        FollowUserFile(form);
        if (!LoadRecord(form, form->Number)) {
            // The changes stay rather than leave a record that is neither.
            ShowStatus(form->Number > CountRecords(form->File) ? "Record gone" : "Cant read record");
            return;
        }
    }
    ShowStatus("Changes dropped");
}
