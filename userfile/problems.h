// What is wrong with a record as the board would read it: the checks that
// the companion's check lists and its import warns of. A record's problems
// are facts about its bytes; saying them is the caller's business.
#ifndef SYSOP_USERFILE_PROBLEMS_H
#define SYSOP_USERFILE_PROBLEMS_H

#include "userfile/record.h"

enum ProblemKind {
    ProblemNoTerminator,   // a text field fills its bytes with no zero
    ProblemControlByte,    // a control byte in a text before its zero
    ProblemStampNotDate,   // a stamp holds text that does not read as a date
    ProblemPrivilegeOff,   // a privilege value not on the table
    ProblemFutureCall,     // the last call is later than TodayStamp
};

struct RecordProblem {
    ProblemKind Kind;
    const char* Field;  // the record field's name, e.g. "LastCalled"
    int Value;          // ProblemControlByte: the byte; ProblemPrivilegeOff: the level
};

const unsigned MaxRecordProblems = 16;  // more than one record can have

// Fills problems with every problem of record, in field order, and returns
// how many there are (at most MaxRecordProblems).
unsigned FindRecordProblems(const UserRecord& record, RecordProblem* problems);

// A short description of a problem, e.g. "no terminator".
const char* ProblemText(ProblemKind kind);

#endif
