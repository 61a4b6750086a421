// The columns of an export, one table for both directions: export writes
// each field as its kind says, import reads it back the same way, so the
// two cannot drift apart. Offsets and sizes come from the record itself.
#ifndef SYSOP_CLI_FIELDS_H
#define SYSOP_CLI_FIELDS_H

#include <cstddef>

enum ExportKind {
    TextKind,       // characters up to the zero, and a "Tail" column of the bytes behind it in hex
    HexKind,        // every byte in hex
    WordKind,       // unsigned 16 bits
    SignedKind,     // signed 16 bits
    PrivilegeKind,  // signed 16 bits, by name when the table has one
};

struct ExportField {
    const char* Name;
    size_t Offset;
    size_t Size;
    ExportKind Kind;
    bool Secret;  // left out unless passwords are asked for
};

extern const ExportField ExportFields[];
extern const size_t ExportFieldCount;

const char TailSuffix[] = "Tail";
const char LeftOutSuffix[] = " (left out)";  // CSV header of a secret column left out

#endif
