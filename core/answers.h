// The limits of the answers that fill no text field of the record: a
// number (a record, an area, dollars, days) and a privilege letter. The
// text fields' own limits are in the field table (userfile/fields.h).
#ifndef SYSOP_CORE_ANSWERS_H
#define SYSOP_CORE_ANSWERS_H

#include "userfile/fields.h"

// One word of up to ten characters, kept as typed; ReadNumber reads it.
const EditRule NumberAnswer = {0, 1, 10, false, 0, 0};

// The same, capitalised: the days of mark old, as it always was.
const EditRule DaysAnswer = {0, 1, 10, true, 0, 0};

// One letter, the first of a level's name, capitalised.
const EditRule LevelAnswer = {0, 1, 1, true, 0, 0};

// The whole line as typed, for the answers the record layer reads by the
// field's own rule (userfile/fieldanswer.h): field entry refuses none.
const EditRule WholeLineAnswer = {0, 80, 80, false, 0, 0};

#endif
