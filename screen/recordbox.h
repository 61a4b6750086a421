// The record box as one table: every field's label and where its value
// goes. Drawing the form writes the labels from it, showing a record the
// values, so the two can never disagree about a position.
#ifndef SYSOP_SCREEN_RECORDBOX_H
#define SYSOP_SCREEN_RECORDBOX_H

#include <cstddef>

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
    size_t Offset;     // of the field in UserRecord (unused for the record number)
    size_t Size;       // bytes of the field
};

extern const BoxField RecordBox[];
extern const int RecordBoxFields;

#endif
