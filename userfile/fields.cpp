// The field table. Every byte of the record belongs to exactly one entry,
// in file order; the tests check that the entries tile the 180 bytes.
#include "userfile/fields.h"

#include <strings.h>

namespace {

// Lookups and raw byte access over two constant tables, one of record fields and one of privilege
// levels. FieldByName and FieldAt scan the first and return a pointer into it, which stays good
// for the whole run; SetFieldWord and FieldDiffers use such an entry's offset to reach the bytes
// of a record. SetFieldWord checks no range, so a value has to be checked before it gets there.
const EditRule NoRule = {0, 0, 0, false, 0, 0};
const EditRule Word16Rule = {0, 0, 0, false, 0, 65535};
const EditRule AreaRule = {0, 0, 0, false, 1, 65535};
const EditRule SignedRule = {0, 0, 0, false, -32768, 32767};

}  // namespace

// Fills an entry's first three members, so offset and size come from UserRecord itself and follow
// a change in its layout.
#define AT(name) #name, offsetof(UserRecord, name), sizeof(UserRecord::name)

const RecordField RecordFields[] = {
    {AT(Name), FieldText, ChangedBySysop, false, {0, 2, 35, true, 0, 0}},
    {AT(City), FieldText, ChangedBySysop, false, {0, 3, 35, true, 0, 0}},
    {AT(FirstCalled), FieldStamp, ChangedBySysop, false, NoRule},
    {AT(OpaqueText), FieldOpaque, ChangedByNobody, false, NoRule},
    {AT(Password), FieldText, ChangedBySysop, true, {0, 1, 15, true, 0, 0}},
    {AT(TimesCalled), FieldNumber, ChangedByBoard, false, Word16Rule},
    {AT(OpaqueWordA), FieldNumber, ChangedByNobody, false, Word16Rule},
    {AT(OpaqueWordB), FieldNumber, ChangedByNobody, false, Word16Rule},
    {AT(OpaqueWordC), FieldNumber, ChangedByNobody, false, Word16Rule},
    {AT(MsgArea), FieldNumber, ChangedBySysop, false, AreaRule},
    {AT(OpaqueWordD), FieldNumber, ChangedByNobody, false, Word16Rule},
    {AT(Privilege), FieldPrivilege, ChangedBySysop, false, SignedRule},
    {AT(LastCalled), FieldStamp, ChangedByBoard, false, NoRule},
    {AT(OpaqueWordE), FieldNumber, ChangedByNobody, false, Word16Rule},
    {AT(Flags), FieldFlags, ChangedBySysop, false, Word16Rule},
    {AT(UploadedK), FieldNumber, ChangedByBoard, false, Word16Rule},
    {AT(DownloadedK), FieldNumber, ChangedByBoard, false, Word16Rule},
    {AT(OpaqueWordF), FieldNumber, ChangedByNobody, false, Word16Rule},
    {AT(FileArea), FieldNumber, ChangedBySysop, false, AreaRule},
    {AT(OpaqueWordG), FieldNumber, ChangedByNobody, false, Word16Rule},
    {AT(Credit), FieldMoney, ChangedBySysop, false, SignedRule},
    {AT(Debit), FieldMoney, ChangedBySysop, false, SignedRule},
};

#undef AT

// Taken here because the header declares the array without a bound, which leaves sizeof unusable
// there.
const size_t RecordFieldCount = sizeof RecordFields / sizeof RecordFields[0];

const PrivilegeLevel PrivilegeLevels[] = {
    {Twit, "Twit", "Twit"},       {Disgrace, "Disgrace", "Disgrace"},
    {Normal, "Normal", "Normal"}, {Priveleged, "Priveleged", "Privel"},
    {Extra, "Extra", "Extra"},    {Sysop, "Sysop", "Sysop"},
};

const size_t PrivilegeLevelCount = sizeof PrivilegeLevels / sizeof PrivilegeLevels[0];

const RecordField* FieldByName(const char* name) {
    for (const RecordField& field : RecordFields)
        if (strcasecmp(field.Name, name) == 0) return &field;
    return nullptr;
}

// The end is exclusive: an entry at offset 10 with size 2 holds 10 and 11, not 12.
const RecordField* FieldAt(size_t offset) {
    for (const RecordField& field : RecordFields)
        if (offset >= field.Offset && offset < field.Offset + field.Size) return &field;
    return nullptr;
}

// Stores the low byte first, as FieldWord reads it, and writes two bytes whatever field.Size says,
// so it suits 16-bit kinds only. A negative value goes in as two's complement: -305 is FECF in
// hex, stored as CF, FE.
void SetFieldWord(const RecordField& field, UserRecord* record, long value) {
    unsigned char* at = FieldBytes(field, record);
    at[0] = (unsigned char)(value & 0xFF);
    at[1] = (unsigned char)((value >> 8) & 0xFF);
}

// Compares the whole field, the bytes behind a text's zero included, so two texts that read alike
// can still differ.
bool FieldDiffers(const RecordField& field, const UserRecord& a, const UserRecord& b) {
    const unsigned char *x = FieldBytes(field, a), *y = FieldBytes(field, b);
    for (size_t i = 0; i < field.Size; ++i)
        if (x[i] != y[i]) return true;
    return false;
}

const char* PrivilegeName(int level) {
    for (const PrivilegeLevel& entry : PrivilegeLevels)
        if (entry.Level == level) return entry.Name;
    return nullptr;
}

// Only the full Name counts: the short form "Privel" is not found.
bool PrivilegeByName(const char* name, int16_t* level) {
    for (const PrivilegeLevel& entry : PrivilegeLevels)
        if (strcasecmp(entry.Name, name) == 0) {
            *level = entry.Level;
            return true;
        }
    return false;
}
