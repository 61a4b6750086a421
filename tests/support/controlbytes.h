// The one check that no stray control byte reaches the terminal, for unit
// tests, end-to-end tests and the fuzzer alike.
#ifndef SYSOP_TESTS_CONTROLBYTES_H
#define SYSOP_TESTS_CONTROLBYTES_H

#include <string>

// The first byte of out that a terminal would take as a control of its
// own: a byte below 32 or 127 that is not part of the editor's cursor,
// erase, clear, video and screen-switching sequences, nor CR, LF, BS or BEL, nor one of typedKeys
// (the help prompt echoes its key as typed; a cursor key echoes as 0).
// With utf8 set, for a terminal that takes UTF-8, also any byte from 128
// up that is not part of a whole two- or three-byte character above the C1
// controls (U+0080 to U+009F): on such a terminal a stray one could act as
// one. Described with its offset and surroundings, or "" when there is
// none.
std::string StrayControlByte(const std::string& out, const std::string& typedKeys = "",
                             bool utf8 = false);

#endif
