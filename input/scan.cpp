// Word and switch scanning, letter case and leading numbers.
#include "input/scan.h"

#include "system/switchchar.h"

const char WordDelimiters[] = {' ', '\t', ',', '+', 0};

// Bytes from 128 up are code page 437 characters, whose cases do not lie
// 32 apart: shifting them would turn a letter into another character.
bool IsLowerLetter(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsUpperLetter(unsigned char c) { return c >= 'A' && c <= 'Z'; }

int IsDelimiter(char c) {
    for (const char* d = WordDelimiters; *d; ++d)
        if (*d == c) return 1;
    return 0;
}

char* SkipDelimiters(char* position) {
    while (*position && IsDelimiter(*position)) ++position;
    return position;
}

char* NextWord(char* position) {
    while (*position && !IsDelimiter(*position)) ++position;
    return SkipDelimiters(position);
}

uint16_t CountWords(char* position) {
    uint16_t count = 0;
    for (char* p = SkipDelimiters(position); *p; p = NextWord(p)) ++count;
    return count;
}

void CopyToken(char* dest, const char* source) {
    char switchChar = GetSwitchChar();
    while (*source && !IsDelimiter(*source) && *source != switchChar) *dest++ = *source++;
    *dest = 0;
}

void LowercaseText(char* position) {
    for (; *position; ++position)
        if (IsUpperLetter((unsigned char)*position)) *position = char(*position + 32);
}

unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

uint16_t ReadNumber(const char* text) {
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + unsigned(*text - '0');
        if (value >= 65535) value = 65535;  // a wrapped number would be another one
    }
    return uint16_t(value);
}
