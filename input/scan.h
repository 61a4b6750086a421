// Word and switch scanning over zero-terminated texts: words are runs of
// characters that are not blank, tab, comma or plus; a copied word also ends
// at the switch character. Positions are pointers into the text.
#ifndef SYSOP_INPUT_SCAN_H
#define SYSOP_INPUT_SCAN_H

#include <cstdint>

extern const char WordDelimiters[];  // blank, tab, comma, plus

int IsDelimiter(char c);
int IsSwitchChar(char c);
char* SkipDelimiters(char* position);
char* NextWord(char* position);
uint16_t CountWords(char* position);

// Copies from source into dest up to a delimiter, the switch character or
// the end, then terminates dest. dest needs room for all of source.
void CopyToken(char* dest, const char* source);

void LowercaseText(char* position);

// Letter classes: a byte from 128 up is classed like the byte 128 below it.
bool IsLowerLetter(unsigned char c);
bool IsUpperLetter(unsigned char c);

#endif
