// Record display: the values of a record written into the record box, each
// over the whole width its field can take so no earlier value shows
// through.
#ifndef SYSOP_SCREEN_DISPLAY_H
#define SYSOP_SCREEN_DISPLAY_H

#include <cstddef>
#include <cstdint>

#include "userfile/record.h"

// Shows RecordBuffer as record CurrentRecord.
void ShowRecord();

// Shows record as record number, with the record's state on the RECORD #
// row: "CHANGED" while RecordDirty (walks show their records only when the
// buffer holds no change) and "MARKED DELETED" while its DeletedFlag is set.
void ShowRecordOf(const UserRecord& record, uint16_t number);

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

#endif
