// Every byte of the record belongs to exactly one field of this table, in
// file order.
#include "cli/fields.h"

#include "userfile/record.h"

// Builds the constant table that ties each exported field to its place in UserRecord and the form
// it is written in. The macro takes name, offset and size from one member name, so all three
// follow the record when its layout changes.
#define FIELD(name, kind) {#name, offsetof(UserRecord, name), sizeof(UserRecord::name), kind, false}

// Password is spelled out because FIELD fixes Secret at false.
const ExportField ExportFields[] = {
    FIELD(Name, TextKind),
    FIELD(City, TextKind),
    FIELD(FirstCalled, TextKind),
    FIELD(OpaqueText, HexKind),
    {"Password", offsetof(UserRecord, Password), sizeof(UserRecord::Password), TextKind, true},
    FIELD(TimesCalled, WordKind),
    FIELD(OpaqueWordA, WordKind),
    FIELD(OpaqueWordB, WordKind),
    FIELD(OpaqueWordC, WordKind),
    FIELD(MsgArea, WordKind),
    FIELD(OpaqueWordD, WordKind),
    FIELD(Privilege, PrivilegeKind),
    FIELD(LastCalled, TextKind),
    FIELD(OpaqueWordE, WordKind),
    FIELD(Flags, WordKind),
    FIELD(UploadedK, WordKind),
    FIELD(DownloadedK, WordKind),
    FIELD(OpaqueWordF, WordKind),
    FIELD(FileArea, WordKind),
    FIELD(OpaqueWordG, WordKind),
    FIELD(Credit, SignedKind),
    FIELD(Debit, SignedKind),
};

// Counted here because the header declares the array without a bound, so sizeof works only beside
// the definition.
const size_t ExportFieldCount = sizeof ExportFields / sizeof ExportFields[0];
