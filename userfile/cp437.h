// The board's character set, code page 437, against Unicode: one table of
// the 256 code points and the conversions both programs use at the
// terminal boundary. Pure: no console, no locale; the caller decides when
// to convert. Bytes 0 to 127 are ASCII, control bytes included.
#ifndef SYSOP_USERFILE_CP437_H
#define SYSOP_USERFILE_CP437_H

#include <cstddef>
#include <cstdint>
#include <string>

extern const uint16_t Cp437CodePoints[256];  // the Unicode code point of each byte

// Writes the UTF-8 form of CP437 byte c into out (room for 3 bytes) and
// returns its length, 1 to 3.
unsigned Cp437ToUtf8(unsigned char c, char* out);

// Reads one UTF-8 character from text (length bytes, at least 1) and
// returns its CP437 byte, with the bytes it took in *used. -1 when the
// bytes are not well-formed UTF-8 (*used then covers the bad byte) or the
// character has no CP437 byte.
int Utf8ToCp437(const char* text, size_t length, size_t* used);

// The CP437 bytes of a whole UTF-8 text; false when a character is not
// well-formed or has no CP437 byte (bytes then holds what came before).
bool Utf8TextToCp437(const std::string& text, std::string* bytes);

#endif
