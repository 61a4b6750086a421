// The DOS character set of the callers' text (code page 437) against
// Unicode, for terminals that speak UTF-8. Pure functions: no console, no
// locale; whoever writes to a terminal decides when to translate.
#ifndef SYSOP_SCREEN_CP437_H
#define SYSOP_SCREEN_CP437_H

#include <cstddef>
#include <cstdint>

// The Unicode code point of every byte; bytes below 128 are ASCII.
extern const uint16_t Cp437CodePoints[256];

// Writes the UTF-8 encoding of byte's character into out (room for 3
// bytes) and returns its length, 1 to 3.
size_t Cp437ToUtf8(unsigned char byte, char* out);

// The byte that stands for codePoint, or -1 when code page 437 has no such
// character.
int CodePointToCp437(uint32_t codePoint);

// How many bytes the UTF-8 sequence that starts with lead takes, 1 to 4;
// 0 when lead cannot start one (a continuation byte, 0xC0, 0xC1, 0xF5 up).
size_t Utf8SequenceLength(unsigned char lead);

// Decodes the one UTF-8 character at the start of text (length bytes) and
// returns its byte, or -1 when the sequence is broken, overlong, cut short,
// a surrogate, or a character the code page lacks. used, when not null,
// gets the bytes taken: the whole sequence, or as far as it was good (at
// least 1, 0 only for an empty text).
int Utf8ToCp437(const char* text, size_t length, size_t* used);

#endif
