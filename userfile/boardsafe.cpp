// Board-safe saves. Locks are advisory: a board that locks its record is
// kept out while a save writes, and one that takes none is still caught by
// the read of the slot just before the write, so at worst its write lands
// in the moment between that read and the write. Where no lock can be had
// at all (a file system without them) the save goes on with the read alone.
#include "userfile/boardsafe.h"

#include <cstddef>
#include <cstring>

#include "system/files.h"

namespace {

struct Field {
    size_t Offset, Size;
};

#define FIELD(name) {offsetof(UserRecord, name), sizeof(UserRecord::name)}

// Every field of the record, the board's own opaque ones too: a merge
// takes each whole, so a text is never mixed from two writers.
const Field Fields[] = {
    FIELD(Name),        FIELD(City),        FIELD(FirstCalled), FIELD(OpaqueText),
    FIELD(Password),    FIELD(TimesCalled), FIELD(OpaqueWordA), FIELD(OpaqueWordB),
    FIELD(OpaqueWordC), FIELD(MsgArea),     FIELD(OpaqueWordD), FIELD(Privilege),
    FIELD(LastCalled),  FIELD(OpaqueWordE), FIELD(Flags),       FIELD(UploadedK),
    FIELD(DownloadedK), FIELD(OpaqueWordF), FIELD(FileArea),    FIELD(OpaqueWordG),
    FIELD(Credit),      FIELD(Debit),
};

#undef FIELD

int64_t SlotOffset(uint16_t n) { return int64_t(n - 1) * RecordSize; }

SaveResult Result(SaveOutcome outcome, uint16_t n) {
    SaveResult result;
    result.Outcome = outcome;
    result.Number = n;
    std::memset(&result.Record, 0, sizeof result.Record);
    return result;
}

}  // namespace

UserRecord MergeRecord(const UserRecord& fresh, const UserRecord& asRead, const UserRecord& edited) {
    UserRecord merged = fresh;
    const char* was = (const char*)&asRead;
    const char* now = (const char*)&edited;
    char* out = (char*)&merged;
    for (const Field& f : Fields)
        if (f.Offset == offsetof(UserRecord, FirstCalled) ||
            std::memcmp(was + f.Offset, now + f.Offset, f.Size) != 0)
            std::memcpy(out + f.Offset, now + f.Offset, f.Size);
    return merged;
}

SaveResult SaveRecordTo(int file, uint16_t n, const UserRecord& asRead, const UserRecord& edited) {
    if (n == 0) return Result(SaveFailed, n);
    // A record the board cut off is gone whether or not it is locked.
    if (CountRecords(file) < n) return Result(SaveGone, n);
    int64_t offset = SlotOffset(n);
    if (FileLockRange(file, offset, RecordSize, RecordLockMillis) == -1)
        return Result(CountRecords(file) < n ? SaveGone : SaveLocked, n);
    SaveResult result = Result(SaveWritten, n);
    UserRecord fresh;
    if (!ReadRecordFrom(file, n, &fresh)) {
        result.Outcome = SaveGone;
    } else {
        bool changed = std::memcmp(&fresh, &asRead, RecordSize) != 0;
        result.Record = changed ? MergeRecord(fresh, asRead, edited) : edited;
        result.Outcome = changed ? SaveMerged : SaveWritten;
        if (FileWriteAt(file, &result.Record, RecordSize, offset) != RecordSize) result.Outcome = SaveFailed;
    }
    FileUnlockRange(file, offset, RecordSize);
    return result;
}

SaveResult AppendRecordTo(int file, const UserRecord& record) {
    // The end may move before the lock is had: lock from where it was, then
    // look again, and start over when the file was cut below the lock.
    for (;;) {
        unsigned count = CountRecords(file);
        if (count >= MaxRecordNumber) return Result(SaveFileFull, 0);
        int64_t lockedFrom = int64_t(count) * RecordSize;
        if (FileLockRange(file, lockedFrom, 0, RecordLockMillis) == -1) return Result(SaveLocked, 0);
        count = CountRecords(file);
        if (int64_t(count) * RecordSize < lockedFrom) {
            FileUnlockRange(file, lockedFrom, 0);
            continue;
        }
        SaveResult result = Result(SaveAppended, uint16_t(count + 1));
        if (count >= MaxRecordNumber) {
            result = Result(SaveFileFull, 0);
        } else if (WriteRecordTo(file, result.Number, record)) {
            result.Record = record;
        } else {
            result.Outcome = SaveFailed;
        }
        FileUnlockRange(file, lockedFrom, 0);
        return result;
    }
}

FileNameCheck FollowFileName(int* file, const char* path) {
    if (HandleIsNamed(*file, path)) return FileStillNamed;
    int named = FileOpen(path, OpenReadWrite);
    if (named < 0) return FileNameLost;
    FileClose(*file);
    *file = named;
    return FileReopened;
}
