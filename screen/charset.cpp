// Code page 437 at the terminal boundary; the editor and the files keep
// the bytes.
#include "screen/charset.h"

#include <cstddef>

#include "screen/cp437.h"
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
    if (!TerminalUtf8) return -1;
    size_t need = Utf8SequenceLength(lead);
    if (need < 2) return -1;
    char bytes[4] = {char(lead)};
    size_t got = 1;
    while (got < need) {
        int c = ContinuationByte();
        if (c < 0) break;
        bytes[got++] = char(c);
    }
    int byte = Utf8ToCp437(bytes, got, nullptr);
    return byte >= 128 ? byte : -1;
}
