// Word scanning and the normalised form of a capitalised answer.
#include "userfile/words.h"

#include <cstring>

// Splits text into words at blanks, tabs, commas and plus signs, and rebuilds an answer as
// capitalised words one blank apart. The scanners step a pointer through zero-terminated text;
// NormaliseWords drives them and changes the answer itself on the way.
const char WordDelimiters[] = {' ', '\t', ',', '+', 0};

// Bytes from 128 up are code page 437 characters, whose cases do not lie
// 32 apart: shifting them would turn a letter into another character.
bool IsLowerLetter(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsUpperLetter(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// The table's closing zero does not count as a delimiter, so the scanning loops test for the end
// of the text themselves.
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

uint16_t CountWords(const char* position) { return CountWords(const_cast<char*>(position)); }

void CopyWord(char* dest, const char* source, char switchChar) {
    while (*source && !IsDelimiter(*source) && *source != switchChar) *dest++ = *source++;
    *dest = 0;
}

void LowercaseText(char* position) {
    for (; *position; ++position)
        if (IsUpperLetter((unsigned char)*position)) *position = char(*position + 32);
}

namespace {

void Capitalise(char* c) {
    if (IsLowerLetter((unsigned char)*c)) *c = char(*c - 32);
}

}  // namespace

// dest needs no more room than answer, since each blank added replaces at least one delimiter.
// With '/' as switchChar, "nEW,,yORK/x" gives "New York": CopyWord stops at the slash and NextWord
// skips the rest.
void NormaliseWords(char* dest, char* answer, char switchChar) {
    char* p = SkipDelimiters(answer);
    LowercaseText(p);
    CopyWord(dest, p, switchChar);
    Capitalise(dest);
    p = NextWord(p);
    while (CountWords(p) != 0) {
        size_t end = std::strlen(dest);
        dest[end++] = ' ';
        Capitalise(p);
        CopyWord(dest + end, p, switchChar);
        p = NextWord(p);
    }
}
