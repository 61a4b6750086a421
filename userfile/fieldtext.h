// The text form of one field, both ways: the form `sysop-users export`
// gives it and import, undo and the shell's commands read back. A text or
// a stamp is its characters up to the zero, as the record's code page 437
// bytes (the caller converts them for output), and its tail: the bytes
// behind the zero in hex, the zeros at the end left off, a form of its own
// that travels beside the value. Numbers and flags are unsigned decimal,
// signed numbers and money signed decimal (money in cents), a privilege
// its level's name or, off the table, its number, and opaque bytes hex.
// Parsing what formatting gave puts back every byte of the field, the
// tail's included.
#ifndef SYSOP_USERFILE_FIELDTEXT_H
#define SYSOP_USERFILE_FIELDTEXT_H

#include <cstddef>
#include <string>

#include "userfile/fields.h"

// Decimal and lower-case hex written at p, no zero after; each returns the
// end of what it wrote. The export's fast writer uses them too.
char* PutUnsigned(char* p, unsigned long value);
char* PutSigned(char* p, long value);
char* PutMoney(char* p, long cents);  // dollars and cents: "-3.05"
char* PutHex(char* p, const unsigned char* bytes, size_t count);

// A text's tail goes by the field's name with this after it: "NameTail".
const char TailSuffix[] = "Tail";
// Ends the CSV header of a secret column an export left out.
const char LeftOutSuffix[] = " (left out)";

// True for the kinds whose form has a tail beside the value: texts, stamps.
inline bool FieldHasTail(const RecordField& field) { return field.Kind == FieldText || field.Kind == FieldStamp; }

// True when the value's form is a number (JSON writes it bare); false for
// the forms that are strings: texts, stamps, opaque hex, a named level.
bool FieldFormIsNumber(const RecordField& field, const UserRecord& record);

// The most characters either form below can take: twice the longest field.
const size_t FieldFormRoom = 72;

// Writes the field's value form at p, with no zero after it, and returns
// the end of what was written.
char* PutFieldForm(char* p, const RecordField& field, const UserRecord& record);
// Writes the field's tail form at p (nothing for a field without a tail).
char* PutFieldTail(char* p, const RecordField& field, const UserRecord& record);

std::string FieldForm(const RecordField& field, const UserRecord& record);
std::string FieldTailForm(const RecordField& field, const UserRecord& record);

// Stores value (and, for a text or stamp, tail) into the field of record.
// Returns "" when stored; otherwise what cannot be stored, e.g. "not a
// number from 0 to 65535", with record untouched. A text's value is its
// code page 437 bytes; its other bytes are zero but for the tail's.
std::string ParseFieldForm(const RecordField& field, const std::string& value, const std::string& tail,
                           UserRecord* record);

// The bytes of lower- or upper-case hex; false when text is not hex.
bool ParseHexBytes(const std::string& text, std::string* bytes);

#endif
