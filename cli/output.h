// Standard output for sysop-users: one buffer, written in large blocks,
// with the text forms every format needs (numbers, hex, CSV and JSON
// quoting, CP437 text as UTF-8 or as the board's bytes).
#ifndef SYSOP_CLI_OUTPUT_H
#define SYSOP_CLI_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "userfile/fieldtext.h"

extern bool TextIsUtf8;   // text output converts CP437 to UTF-8
extern bool OutputFailed; // a write to standard output fell short

void OutBytes(const char* bytes, size_t count);
void OutString(const char* text);
inline void OutString(const std::string& text) { OutBytes(text.data(), text.size()); }
void OutChar(char c);
void OutUnsigned(unsigned long value);
void OutSigned(long value);
// Lower-case hex of count bytes.
void OutHex(const unsigned char* bytes, size_t count);
// Cents as dollars and cents, "-3.05".
void OutMoney(int cents);
// Pads with blanks to width columns, counted as text columns.
void OutPadding(int width);

// A text field's characters (up to its zero, at most size bytes), as text:
// CP437 converted when TextIsUtf8, control bytes as placeholder when one
// is given (0: passed through). Returns the columns taken; at most
// maxColumns are written.
int OutText(const char* field, size_t size, char placeholder, int maxColumns);
// The same as one CSV field, quoted when it needs to be.
void OutCsvText(const char* field, size_t size);
// The same as a JSON string, always UTF-8, quotes included.
void OutJsonText(const char* field, size_t size);
// A plain ASCII string as a JSON string.
void OutJsonString(const char* text);

// Direct writing for the formats that must be fast: room for count more
// bytes (at most 4096) and where they go; OutAdvance takes what was written.
char* OutReserve(size_t count);
void OutAdvance(char* end);

struct Utf8Form {
    unsigned char Length;
    char Bytes[3];
};
// Each CP437 byte's UTF-8 form.
const Utf8Form* Cp437Utf8Forms();

// The JSON and CSV forms of a text, written at p (with room reserved);
// each returns the end of what it wrote. Numbers and hex are written by
// userfile/fieldtext.h's PutUnsigned, PutSigned and PutHex.
// PutJsonText needs 6 * size + 2 bytes of room at p, whatever the text.
char* PutJsonText(char* p, const char* field, size_t size);  // quotes included
char* PutCsvText(char* p, const char* field, size_t size);

// A count and its noun in agreement: "1 record", "0 records", "2 records".
std::string CountOf(unsigned long count, const char* one, const char* many);

// Writes what is buffered; false when the output failed (now or before).
bool OutFlush();
// Throws away what is buffered and not yet written.
void OutDiscard();

// Length of a text field's characters: up to its zero, at most size.
size_t TextLength(const char* field, size_t size);

#endif
