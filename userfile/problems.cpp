// The record checks. Stamps read through the stamp rules and privileges
// through the privilege table, so a check agrees with what the editor
// shows and how it ages callers.
#include "userfile/problems.h"

#include <cstddef>

#include "userfile/fields.h"
#include "userfile/stamp.h"

namespace {

struct TextField {
    const char* Name;
    size_t Offset;
    size_t Size;
    bool Stamp;
};

const TextField TextFields[] = {
    {"Name", offsetof(UserRecord, Name), sizeof(UserRecord::Name), false},
    {"City", offsetof(UserRecord, City), sizeof(UserRecord::City), false},
    {"FirstCalled", offsetof(UserRecord, FirstCalled), sizeof(UserRecord::FirstCalled), true},
    {"Password", offsetof(UserRecord, Password), sizeof(UserRecord::Password), false},
    {"LastCalled", offsetof(UserRecord, LastCalled), sizeof(UserRecord::LastCalled), true},
};

}  // namespace

unsigned FindRecordProblems(const UserRecord& record, RecordProblem* problems) {
    unsigned count = 0;
    auto add = [&](ProblemKind kind, const char* field, int value) {
        if (count < MaxRecordProblems) problems[count++] = RecordProblem{kind, field, value};
    };
    const unsigned char* bytes = (const unsigned char*)&record;
    for (const TextField& field : TextFields) {
        const unsigned char* text = bytes + field.Offset;
        size_t length = 0;
        while (length < field.Size && text[length]) ++length;
        if (length == field.Size) add(ProblemNoTerminator, field.Name, 0);
        for (size_t i = 0; i < length; ++i)
            if (text[i] < 32 || text[i] == 127) {
                add(ProblemControlByte, field.Name, text[i]);
                break;
            }
        // The stamp rules read at most the 20 bytes of the field, so an
        // unterminated stamp is still safe to read.
        StampDate date;
        if (field.Stamp && length > 0 && !ReadStampDate((const char*)text, &date))
            add(ProblemStampNotDate, field.Name, 0);
        // Privilege lies between Password and LastCalled.
        if (field.Offset == offsetof(UserRecord, Password)) {
            int level = SignedWord(record.Privilege);
            if (!PrivilegeName(level)) add(ProblemPrivilegeOff, "Privilege", level);
        }
    }
    if (DayNumber(record.LastCalled) > DayNumber(TodayStamp) && DayNumber(TodayStamp) != 0)
        add(ProblemFutureCall, "LastCalled", 0);
    return count;
}

const char* ProblemText(ProblemKind kind) {
    switch (kind) {
    case ProblemNoTerminator: return "no terminator";
    case ProblemControlByte: return "control byte";
    case ProblemStampNotDate: return "does not read as a date";
    case ProblemPrivilegeOff: return "not on the privilege table";
    case ProblemFutureCall: return "in the future";
    }
    return "";
}
