// The words of a typed answer, as field entry and the shell's set both
// read them: runs of characters that are not blank, tab, comma or plus; a
// word copied out also ends at the switch character, which the caller
// hands in (the record layer reads no environment). Pure functions over
// zero-terminated texts; positions are pointers into the text.
#ifndef SYSOP_USERFILE_WORDS_H
#define SYSOP_USERFILE_WORDS_H

#include <cstdint>

extern const char WordDelimiters[];  // blank, tab, comma, plus

int IsDelimiter(char c);
char* SkipDelimiters(char* position);
char* NextWord(char* position);
uint16_t CountWords(char* position);
uint16_t CountWords(const char* position);

// Copies from source into dest up to a delimiter, switchChar or the end,
// then terminates dest. dest needs room for all of source.
void CopyWord(char* dest, const char* source, char switchChar);

void LowercaseText(char* position);

// Letter classes: only the ASCII letters a-z and A-Z; no byte from 128 up
// is a letter here.
bool IsLowerLetter(unsigned char c);
bool IsUpperLetter(unsigned char c);

// Builds the normalised form of answer in dest (room for all of answer):
// its words, each capitalised and the rest of it in lower case, cut at
// switchChar, joined by single blanks. answer is lower-cased on the way.
void NormaliseWords(char* dest, char* answer, char switchChar);

#endif
