// A copied word cut at the switch character, letter case and leading
// numbers.
#include "input/scan.h"

#include "system/switchchar.h"

void CopyToken(char* dest, const char* source) { CopyWord(dest, source, GetSwitchChar()); }

unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

uint16_t ReadNumber(const char* text) {
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + unsigned(*text - '0');
        if (value >= 65535) value = 65535;  // a wrapped number would be another one
    }
    return uint16_t(value);
}
