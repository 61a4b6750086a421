// Code page 437 at the terminal boundary; the editor and the files keep
// the bytes.
#include "screen/charset.h"

#include <cstddef>

#include "userfile/cp437.h"
#include "screen/terminal.h"

bool TerminalUtf8 = false;

void PutTextByte(unsigned char c) {
    if (!TerminalUtf8 || c < 128) {
        PutChar(c);
        return;
    }
    char bytes[3];
    size_t n = Cp437ToUtf8(c, bytes);
    for (size_t i = 0; i < n; ++i) PutChar((unsigned char)bytes[i]);
}

int ReadTypedCharacter(unsigned char lead) {
    // Only a byte that can start a character of two to four bytes.
    if (!TerminalUtf8 || lead < 0xC2 || lead > 0xF4) return -1;
    size_t need = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char bytes[4] = {char(lead)};
    size_t got = 1;
    while (got < need) {
        int c = ContinuationByte();
        if (c < 0) break;
        bytes[got++] = char(c);
    }
    size_t used = 0;
    int byte = Utf8ToCp437(bytes, got, &used);
    return byte >= 128 ? byte : -1;
}
