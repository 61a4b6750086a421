// The record checks, field by field through the field table: texts and
// stamps by their kind, stamps read through the stamp rules and levels
// through the privilege table, so a check agrees with what the editor
// shows and how it ages callers.
#include "userfile/problems.h"

#include <cstddef>

#include "userfile/fields.h"
#include "userfile/stamp.h"

unsigned FindRecordProblems(const UserRecord& record, RecordProblem* problems) {
    unsigned count = 0;
    auto add = [&](ProblemKind kind, const char* field, int value) {
        if (count < MaxRecordProblems) problems[count++] = RecordProblem{kind, field, value};
    };
    for (size_t f = 0; f < RecordFieldCount; ++f) {
        const RecordField& field = RecordFields[f];
        if (field.Kind == FieldPrivilege) {
            int level = int(FieldWord(field, record));
            if (!PrivilegeName(level)) add(ProblemPrivilegeOff, field.Name, level);
        }
        if (field.Kind != FieldText && field.Kind != FieldStamp) continue;
        const unsigned char* text = FieldBytes(field, record);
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
        if (field.Kind == FieldStamp && length > 0 && !ReadStampDate((const char*)text, &date))
            add(ProblemStampNotDate, field.Name, 0);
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
