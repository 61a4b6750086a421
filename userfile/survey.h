// Questions about the whole caller file that read it and change nothing:
// how many records the purge would take out, and which record already
// holds a name. Each reads the file in blocks from record 1 on.
#ifndef SYSOP_USERFILE_SURVEY_H
#define SYSOP_USERFILE_SURVEY_H

#include <cstddef>
#include <cstdint>

#include "userfile/record.h"

// True when the purge takes record out of the file: marked deleted, with a
// privilege below Extra.
bool PurgeRemoves(const UserRecord& record);

// The records of file (at most 65535) that the purge would remove, or -1
// when a read of the file failed.
int CountPurgeable(int file);

// True when both names (each ending at its first zero or at size bytes)
// are the same text, ASCII letters in either case alike.
bool SameName(const char* a, const char* b, size_t size);

// The first record of file other than except whose name is the same text
// as name (zero-terminated, at most size bytes), ASCII letters in either
// case alike; 0 when there is none, name is empty, or a read failed before
// one was met (the name is then only not known to be held).
uint16_t FirstWithName(int file, const char* name, size_t size, uint16_t except);

#endif
