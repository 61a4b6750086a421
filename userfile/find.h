// Finding a caller by part of the name, with a loose comparison: case is
// ignored, "?" stands for any one character and a blank matches the end of
// the name.
#ifndef SYSOP_USERFILE_FIND_H
#define SYSOP_USERFILE_FIND_H

#include <cstddef>
#include <cstdint>

#include "userfile/walk.h"

// Walks file from the record after start to the first whose name matches
// text: found on it; or ended back on start (read again) when none does;
// or stopped, by the hooks, on the record read last, not yet compared.
WalkResult FindByName(int file, uint16_t start, const char* text, const WalkHooks& hooks);

// True when text occurs in the name field of size bytes; bytes past the
// field compare as its terminating zero.
bool NameMatches(const char* text, const char* name, size_t size);

#endif
