// The one description of the 180 bytes of a caller record: every field
// once, in file order, with its name (the name export, set and the query
// view use), where it lies, what kind of value it holds, who changes it and
// how the sysop may edit it. The merge, the checks, export and import, the
// record box and the editing commands all read this table, so a field added
// here is known to all of them. The privilege levels and their names live
// here too.
#ifndef SYSOP_USERFILE_FIELDS_H
#define SYSOP_USERFILE_FIELDS_H

#include <cstddef>
#include <cstdint>

#include "userfile/record.h"

enum FieldKind {
    FieldText,       // characters up to a zero, in code page 437
    FieldNumber,     // unsigned 16 bits
    FieldSigned,     // signed 16 bits
    FieldMoney,      // signed 16-bit cents
    FieldStamp,      // a 20-byte date stamp, "05 Mar 84  09:07:03"
    FieldFlags,      // 16 flag bits; bit 0 is the delete mark
    FieldPrivilege,  // a signed 16-bit level, by name where the table has one
    FieldOpaque,     // the board's own bytes, which no command changes
};

enum FieldChanger {
    ChangedByBoard,   // the board rewrites it at log-off; the sysop may correct it
    ChangedBySysop,   // the sysop's to change
    ChangedByNobody,  // the board's own; passed through untouched
};

// How a sysop's answer for the field is checked and stored. Texts: words
// are counted as field entry counts them, and a capitalised answer is
// stored as its words, each capitalised, cut at the switch character.
// Numbers and money: the range of the stored value (money in cents).
struct EditRule {
    int16_t MinWords, MaxWords;  // texts
    int16_t MaxLength;           // texts: characters
    bool Capitalise;             // texts
    long Low, High;              // numbers, money, levels, flags
};

struct RecordField {
    const char* Name;  // e.g. "TimesCalled"
    size_t Offset;     // in UserRecord
    size_t Size;       // bytes
    FieldKind Kind;
    FieldChanger ChangedBy;
    bool Secret;       // shown and exported only when asked for: the password
    EditRule Rule;
};

extern const RecordField RecordFields[];
extern const size_t RecordFieldCount;

// The field named name, ASCII case ignored; nullptr when there is none.
const RecordField* FieldByName(const char* name);

// The field whose bytes hold offset; nullptr past the record.
const RecordField* FieldAt(size_t offset);

// The field's bytes in record.
inline const unsigned char* FieldBytes(const RecordField& field, const UserRecord& record) {
    return (const unsigned char*)&record + field.Offset;
}
inline unsigned char* FieldBytes(const RecordField& field, UserRecord* record) {
    return (unsigned char*)record + field.Offset;
}

// A 16-bit field's value, unsigned or signed by its kind.
// Inline: an export reads some sixteen of these per record.
inline long FieldWord(const RecordField& field, const UserRecord& record) {
    const unsigned char* at = FieldBytes(field, record);
    unsigned word = unsigned(at[0] | (at[1] << 8));
    bool signedKind = field.Kind == FieldSigned || field.Kind == FieldMoney || field.Kind == FieldPrivilege;
    return signedKind ? long(int16_t(word)) : long(word);
}
void SetFieldWord(const RecordField& field, UserRecord* record, long value);

// True when the field's bytes differ between a and b.
bool FieldDiffers(const RecordField& field, const UserRecord& a, const UserRecord& b);

// The privilege levels, in the order the editor's prompt names them; the
// gaps between their values are part of the file format.
struct PrivilegeLevel {
    int16_t Level;
    const char* Name;       // as the board spells it: "Priveleged"
    const char* ShortName;  // at most 8 characters, for the record box
};
extern const PrivilegeLevel PrivilegeLevels[];
extern const size_t PrivilegeLevelCount;

// The name of a level on the table ("Twit" ... "Sysop"), or nullptr for a
// value the table does not hold.
const char* PrivilegeName(int level);

// The level named name, ASCII case ignored. False when no level has that
// name; *level is then untouched.
bool PrivilegeByName(const char* name, int16_t* level);

#endif
