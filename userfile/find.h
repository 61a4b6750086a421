// Finding a caller by part of the name, with a loose comparison: case is
// ignored, "?" stands for any one character and a blank matches the end of
// the name.
#ifndef SYSOP_USERFILE_FIND_H
#define SYSOP_USERFILE_FIND_H

#include <cstddef>

// Walks from the record after the current one to the first whose name
// matches text; "Found It", or "Cant Find It" back on the start record (or
// after Esc, on the record read last).
void FindByName(const char* text);

// True when text occurs in the name field of size bytes; bytes past the
// field compare as its terminating zero.
bool NameMatches(const char* text, const char* name, size_t size);

#endif
