// The caller record as the board stores it, and reading records by number
// in any open caller file (writing them is userfile/write.h's). The record
// the editor shows is the editor's own (core/formstate.h); nothing here
// keeps one.
// Every 16-bit field is kept as two bytes, low byte first, so the layout is
// the file's on any host; Word/SetWord read and write them. Fields that no
// command changes pass through untouched because the record is read and
// written as its 180 raw bytes.
#ifndef SYSOP_USERFILE_RECORD_H
#define SYSOP_USERFILE_RECORD_H

#include <cstddef>
#include <cstdint>

struct Word16 {
    unsigned char Low;
    unsigned char High;
};

struct UserRecord {
    char Name[36];                 // caller's name, zero-terminated
    char City[36];                 // "City, ST"
    char FirstCalled[20];          // DateStamp, rewritten on every save
    unsigned char OpaqueText[20];  // board's own, never changed
    char Password[16];
    Word16 TimesCalled;
    Word16 OpaqueWordA;
    Word16 OpaqueWordB;
    Word16 OpaqueWordC;
    Word16 MsgArea;
    Word16 OpaqueWordD;
    Word16 Privilege;              // signed, see the Privilege levels
    char LastCalled[20];           // DateStamp written by the board
    Word16 OpaqueWordE;
    Word16 Flags;                  // bit 0 is DeletedFlag
    Word16 UploadedK;
    Word16 DownloadedK;
    Word16 OpaqueWordF;
    Word16 FileArea;
    Word16 OpaqueWordG;
    Word16 Credit;                 // signed cents
    Word16 Debit;                  // signed cents
};

const unsigned RecordSize = 180;
const unsigned MaxRecordNumber = 65535;  // record numbers are 16 bits
const unsigned DeletedFlag = 1;

static_assert(sizeof(UserRecord) == RecordSize, "UserRecord must be 180 bytes");
static_assert(offsetof(UserRecord, City) == 36, "City offset");
static_assert(offsetof(UserRecord, FirstCalled) == 72, "FirstCalled offset");
static_assert(offsetof(UserRecord, OpaqueText) == 92, "OpaqueText offset");
static_assert(offsetof(UserRecord, Password) == 112, "Password offset");
static_assert(offsetof(UserRecord, TimesCalled) == 128, "TimesCalled offset");
static_assert(offsetof(UserRecord, MsgArea) == 136, "MsgArea offset");
static_assert(offsetof(UserRecord, Privilege) == 140, "Privilege offset");
static_assert(offsetof(UserRecord, LastCalled) == 142, "LastCalled offset");
static_assert(offsetof(UserRecord, Flags) == 164, "Flags offset");
static_assert(offsetof(UserRecord, UploadedK) == 166, "UploadedK offset");
static_assert(offsetof(UserRecord, FileArea) == 172, "FileArea offset");
static_assert(offsetof(UserRecord, OpaqueWordG) == 174, "OpaqueWordG offset");
static_assert(offsetof(UserRecord, Credit) == 176, "Credit offset");
static_assert(offsetof(UserRecord, Debit) == 178, "Debit offset");

// Privilege levels; the gaps are part of the file format.
enum Privilege : int16_t {
    Twit = -2,
    Disgrace = 0,
    Normal = 2,
    Priveleged = 4,
    Extra = 6,
    Sysop = 10,
};

inline uint16_t Word(const Word16& w) { return uint16_t(w.Low | (w.High << 8)); }
inline int16_t SignedWord(const Word16& w) { return int16_t(Word(w)); }
inline void SetWord(Word16& w, unsigned value) {
    w.Low = (unsigned char)(value & 0xFF);
    w.High = (unsigned char)((value >> 8) & 0xFF);
}

// Reads record n of file into record. True only when all 180 bytes came; a
// short or failed read leaves record as it was. Record 0 never exists.
bool ReadRecordFrom(int file, uint16_t n, UserRecord* record);

// Reads up to maxRecords whole records of file from record first on into
// block, in one transfer, never past record 65535. Returns how many came
// (fewer only at the end of the file), or -1 when the read failed.
int ReadRecordBlock(int file, UserRecord* block, unsigned maxRecords, uint16_t first);

// Whole records in file, at most the 65535 that can be numbered.
unsigned CountRecords(int file);

// Gives record the defaults of a new caller and stamps FirstCalled. The
// opaque bytes, and the bytes behind each emptied text's first byte, stay.
void SetNewCaller(UserRecord* record);

#endif
