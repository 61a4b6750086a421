// Record display: the values of a record written into the record box, each
// over the whole width its field can take so no earlier value shows
// through.
#ifndef SYSOP_SCREEN_DISPLAY_H
#define SYSOP_SCREEN_DISPLAY_H

#include <cstddef>
#include <cstdint>

#include "userfile/record.h"

// What the RECORD # row tells of a record beside its number.
struct RecordState {
    bool Changed;    // "CHANGED": it holds changes not yet in the file
    bool Marked;     // "MARKED DELETED": its delete mark is set
    int Focus = -1;  // the field (its index in RecordBox) shown in reverse video; -1 for none
};

// Shows record as record number in the record box, with its state.
void ShowRecord(const UserRecord& record, uint16_t number, RecordState state);

const int RecordStateRow = 10;
const int ChangedColumn = 53;
const int MarkedColumn = 64;  // four blanks after CHANGED

// Cents as dollars into dest (size bytes): "$0.00  " to "$327.67" in seven
// columns, a negative amount with its sign in eight. Returns the columns.
int FormatMoney(char* dest, size_t size, int16_t cents);

// Text that callers wrote, shown within its own field: at most size bytes,
// up to the first zero, each control byte shown as PlaceholderChar, padded
// with blanks to width (right-aligned when rightAlign).
void PutFieldText(const char* field, size_t size, int width, bool rightAlign);

const char PlaceholderChar = '?';

// Sends one byte of callers' text, a control byte as PlaceholderChar: a
// caller-written one could steer the sysop's terminal.
void PutCallerByte(unsigned char c);

#endif
