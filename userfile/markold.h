// Marking old callers deleted in one pass over the file.
#ifndef SYSOP_USERFILE_MARKOLD_H
#define SYSOP_USERFILE_MARKOLD_H

#include <cstdint>

#include "userfile/record.h"

// Marks every caller older than days (measured against TodayStamp) who has
// no credit and is below Sysop; clears the whole Flags word of every other
// record it looks at. The current record is left alone. Only records whose
// bytes change are written back. Shows "Marked %u as deleted".
void MarkOldCallers(uint16_t days);

// True when the caller is older than days, has no credit and is below Sysop.
bool IsOldCaller(const UserRecord& record, uint16_t days);

#endif
