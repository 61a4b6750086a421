// The focus on a field of the record box, and the answers of the fields
// that no letter command changes (last call, calls, uploads, downloads,
// credit, debit). Which fields the focus stops on, and in what order, is
// the record box's table read in screen order; what Enter does on each
// is the table here. An answer starts from the field's value, is read by
// the record layer's rule for the field (which set reads too), and
// changes the record on the form only.
#include <cstring>

#include "core/answers.h"
#include "core/commandtable.h"
#include "core/editor.h"
#include "input/field.h"
#include "screen/form.h"
#include "screen/recordbox.h"
#include "screen/terminal.h"
#include "system/switchchar.h"
#include "userfile/fieldanswer.h"
#include "userfile/fields.h"

namespace {

// A field the focus stops on: what Enter runs there, or the prompt of its
// answer. FIRST CALLED is not here: every save stamps it.
struct FocusField {
    const char* Field;       // the field table's name
    CommandHandler Command;  // what Enter runs; nullptr to ask Prompt
    const char* Prompt;
};

const FocusField FocusFields[] = {
    {"LastCalled", nullptr, "Last Called: "},
    {"TimesCalled", nullptr, "Times Called: "},
    {"Name", ChangeName, nullptr},
    {"Password", ChangePassword, nullptr},
    {"City", ChangeCity, nullptr},
    {"MsgArea", ChangeMsgArea, nullptr},
    {"FileArea", ChangeFileArea, nullptr},
    {"UploadedK", nullptr, "Uploaded K: "},
    {"DownloadedK", nullptr, "Downloaded K: "},
    // Unlike $, which adds to the credit and clears the debit.
    {"Credit", nullptr, "Credit $: "},
    {"Debit", nullptr, "Debit $: "},
    {"Privilege", ChangePrivilege, nullptr},
};

const FocusField* FocusOn(int boxIndex) {
    if (boxIndex < 0 || boxIndex >= RecordBoxFields || !RecordBox[boxIndex].Field) return nullptr;
    for (const FocusField& focus : FocusFields)
        if (std::strcmp(focus.Field, RecordBox[boxIndex].Field) == 0) return &focus;
    return nullptr;
}

// "TIMES CALLED: Enter changes it", from the box's label.
void NameFocus(int boxIndex) {
    const char* label = RecordBox[boxIndex].Label;
    size_t n = std::strlen(label);
    if (n && label[n - 1] == ':') --n;
    char message[60];
    FormatString(message, sizeof message, "%.*s: Enter changes it", int(n), label);
    ShowStatus(message);
}

void MoveFocus(FormState* form, int step) {
    int at = form->Focus;
    for (int tried = 0; tried < RecordBoxFields; ++tried) {
        at = at < 0 ? (step > 0 ? 0 : RecordBoxFields - 1)
                    : (at + step + RecordBoxFields) % RecordBoxFields;
        if (FocusOn(at)) {
            form->Focus = at;
            NameFocus(at);
            return;
        }
    }
}

// The fields asked here are numbers, money and dates; the text refusals
// are field entry's own, asked again there.
const char* Refusal(AnswerOutcome outcome) {
    switch (outcome) {
    case AnswerBadNumber: return "Bad number";
    case AnswerBadAmount: return "Bad amount";
    case AnswerBadDate: return "Bad date";
    default: return "Not stored";
    }
}

// Asks for the field's new value, starting from the one it holds. A
// refused answer changes nothing and says why; one that gives back the
// value the file holds brings back the field's bytes as read.
void AskAnswer(FormState* form, const RecordField& field, const char* prompt) {
    std::string start = FieldAnswerText(field, form->Record);
    char answer[84];
    EntryResult entry = EnterField(answer, prompt, WholeLineAnswer, start.c_str());
    if (entry == EntryCancelled) ShowStatus("Cancelled");
    // An empty start left empty is no answer either.
    if (entry != EntryStored || start == answer) return;
    UserRecord changed = form->Record;
    AnswerOutcome outcome = StoreFieldAnswer(field, answer, GetSwitchChar(), &changed);
    if (outcome != AnswerStored) {
        ShowStatus(Refusal(outcome));
        return;
    }
    if (FieldAnswerText(field, changed) == FieldAnswerText(field, form->AsRead))
        std::memcpy(FieldBytes(field, &changed), FieldBytes(field, form->AsRead), field.Size);
    form->Record = changed;
}

}  // namespace

void FocusNext(FormState* form) { MoveFocus(form, 1); }

void FocusPrevious(FormState* form) { MoveFocus(form, -1); }

// With no focus, Enter and Esc are the keys they always were, which run
// nothing and throw away what was typed ahead.
void ChangeFocused(FormState* form) {
    const FocusField* focus = FocusOn(form->Focus);
    if (!focus) {
        FlushKeys();
        return;
    }
    if (focus->Command) {
        focus->Command(form);
        return;
    }
    AskAnswer(form, *FieldByName(focus->Field), focus->Prompt);
}

void DropFocus(FormState* form) {
    if (form->Focus < 0) {
        FlushKeys();
        return;
    }
    form->Focus = -1;
    ShowStatus("Focus off");
}
