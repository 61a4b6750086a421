// The record box as one table: every field's label and where its value
// goes. Drawing the form writes the labels from it, showing a record the
// values, so the two can never disagree about a position. Which bytes a
// value comes from is the field table's (userfile/fields.h): a row names
// its field, so a field added to the form is a row there and one here.
#ifndef SYSOP_SCREEN_RECORDBOX_H
#define SYSOP_SCREEN_RECORDBOX_H

#include <cstddef>

#include "userfile/fields.h"

enum BoxFieldKind {
    BoxRecordNumber,  // the number of the record shown, left-aligned
    BoxStamp,         // a DateStamp, right-aligned
    BoxNumber,        // an unsigned word, left-aligned
    BoxText,          // caller text, left-aligned
    BoxPassword,      // a fixed mask, never the password
    BoxKilobytes,     // an unsigned word followed by K, right-aligned
    BoxMoney,         // signed cents as dollars
    BoxPrivilege,     // the level's name
};

struct BoxField {
    int Row;
    const char* Label;
    int LabelColumn;
    int Column;        // where the value starts
    int Width;         // columns the value always covers
    BoxFieldKind Kind;
    const char* Field; // the field table's name of the field shown; nullptr for the record number
};

extern const BoxField RecordBox[];
extern const int RecordBoxFields;

// The field table's entry of a box field; nullptr for the record number.
const RecordField* BoxRecordField(const BoxField& field);

#endif
