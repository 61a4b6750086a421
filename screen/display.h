// Record display: the values of RecordBuffer written into the record box,
// each over the whole width its field can take so no earlier value shows
// through.
#ifndef SYSOP_SCREEN_DISPLAY_H
#define SYSOP_SCREEN_DISPLAY_H

#include <cstddef>
#include <cstdint>

void ShowRecord();

// Writes cents as dollars at the cursor: "$0.00  " to "$327.67" in seven
// columns, a negative amount with its sign in eight. Returns the columns
// written.
int ShowMoney(int16_t amount);

// Text that callers wrote, shown within its own field: at most size bytes,
// up to the first zero, each control byte shown as PlaceholderChar, padded
// with blanks to width (right-aligned when rightAlign).
void PutFieldText(const char* field, size_t size, int width, bool rightAlign);

const char PlaceholderChar = '?';

#endif
