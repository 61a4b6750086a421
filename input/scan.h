// The small parsers of typed text, in one place: the words of an answer
// (the record layer's, userfile/words.h, which set reads too), a copied
// word cut at the switch character this system names, letter case and
// leading numbers.
#ifndef SYSOP_INPUT_SCAN_H
#define SYSOP_INPUT_SCAN_H

#include <cstdint>

#include "userfile/words.h"

// Copies from source into dest up to a delimiter, the switch character or
// the end, then terminates dest. dest needs room for all of source.
void CopyToken(char* dest, const char* source);

// c with the letters A to Z in lower case, every other byte as it is: how
// command and help keys are matched.
unsigned char LowerAscii(unsigned char c);

// Leading decimal digits as a number, stopping at 65535 rather than
// wrapping; no sign, no blank skipped.
uint16_t ReadNumber(const char* text);

#endif
