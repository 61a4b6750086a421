// The small parsers of typed text, in one place: words and switches over
// zero-terminated texts (words are runs of characters that are not blank,
// tab, comma or plus; a copied word also ends at the switch character;
// positions are pointers into the text), letter case, and leading numbers.
#ifndef SYSOP_INPUT_SCAN_H
#define SYSOP_INPUT_SCAN_H

#include <cstdint>

extern const char WordDelimiters[];  // blank, tab, comma, plus

int IsDelimiter(char c);
char* SkipDelimiters(char* position);
char* NextWord(char* position);
uint16_t CountWords(char* position);

// Copies from source into dest up to a delimiter, the switch character or
// the end, then terminates dest. dest needs room for all of source.
void CopyToken(char* dest, const char* source);

void LowercaseText(char* position);

// Letter classes: only the ASCII letters a-z and A-Z; no byte from 128 up
// is a letter here.
bool IsLowerLetter(unsigned char c);
bool IsUpperLetter(unsigned char c);

// c with the letters A to Z in lower case, every other byte as it is: how
// command and help keys are matched.
unsigned char LowerAscii(unsigned char c);

// Leading decimal digits as a number, stopping at 65535 rather than
// wrapping; no sign, no blank skipped.
uint16_t ReadNumber(const char* text);

#endif
