// The write path. Locks are advisory: a board that locks its record is
// kept out from the read again to the write, and one that takes none is
// still caught by that read, so at worst its write lands in the moment
// between the read and the write. Where no lock can be had at all (a file
// system without them, a handle opened for reading) the write goes on with
// the read alone, and a read-only handle then fails at the write.
#include "userfile/write.h"

#include <cstring>
#include <vector>

#include "system/files.h"
#include "userfile/boardsafe.h"

namespace {

int64_t SlotOffset(uint32_t n) { return int64_t(n - 1) * RecordSize; }

SaveResult Result(SaveOutcome outcome, uint16_t n) {
    SaveResult result;
    std::memset(&result, 0, sizeof result);
    result.Outcome = outcome;
    result.Number = n;
    return result;
}

void TellBefore(const WriteHooks* hooks, const SlotChange* changes, unsigned count) {
    if (hooks && hooks->Before && count) hooks->Before(hooks->Context, changes, count);
}

void TellAfter(const WriteHooks* hooks, const SlotChange* changes, unsigned count, bool written) {
    if (hooks && hooks->After && count) hooks->After(hooks->Context, changes, count, written);
}

// Writes count records at offset. A write that falls short past the end
// the file had (a full disk) is cut back, so no part of a record is left
// behind for the board to read as one.
bool WriteSlots(int file, const UserRecord* records, unsigned count, int64_t offset) {
    int64_t length = FileLength(file);
    unsigned bytes = count * RecordSize;
    if (FileWriteAt(file, records, bytes, offset) == bytes) return true;
    if (length >= 0 && offset >= length) FileTruncate(file, length);
    return false;
}

// Looked at under the write's lock, which keeps a purge from swapping
// until the write is done.
bool StillNamed(int file, const char* name) { return !name || HandleIsNamed(file, name); }

// Scratch space for the runs, kept between calls: mark old writes many.
std::vector<UserRecord> FreshRecords;
std::vector<SlotChange> Changes;

SlotChange* ChangesFor(unsigned count) {
    if (Changes.size() < count) Changes.resize(count);
    return Changes.data();
}

}  // namespace

SaveResult SaveRecordTo(int file, const char* name, uint16_t n, const UserRecord& asRead, const UserRecord& edited,
                        const WriteHooks* hooks) {
    if (n == 0) return Result(SaveFailed, n);
    // A record the board cut off is gone whether or not it is locked.
    if (CountRecords(file) < n) return Result(SaveGone, n);
    int64_t offset = SlotOffset(n);
    if (FileLockRange(file, offset, RecordSize, RecordLockMillis) == -1)
        return Result(CountRecords(file) < n ? SaveGone : SaveLocked, n);
    SaveResult result = Result(SaveWritten, n);
    if (!StillNamed(file, name)) {
        result.Outcome = SaveReplaced;
    } else if (!ReadRecordFrom(file, n, &result.Before)) {
        result.Outcome = SaveGone;
    } else if (!SameCaller(result.Before, asRead)) {
        // Merged, the edit would land in another caller's record.
        result.Outcome = SaveMoved;
    } else {
        bool changed = std::memcmp(&result.Before, &asRead, RecordSize) != 0;
        result.Record = changed ? MergeRecord(result.Before, asRead, edited) : edited;
        result.Outcome = changed ? SaveMerged : SaveWritten;
        SlotChange change = {SlotRewritten, n, &result.Before, &result.Record};
        TellBefore(hooks, &change, 1);
        bool written = FileWriteAt(file, &result.Record, RecordSize, offset) == RecordSize;
        if (!written) result.Outcome = SaveFailed;
        TellAfter(hooks, &change, 1, written);
    }
    FileUnlockRange(file, offset, RecordSize);
    return result;
}

SaveResult AppendRecordTo(int file, const char* name, const UserRecord& record, const WriteHooks* hooks) {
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
        if (!StillNamed(file, name)) {
            result = Result(SaveReplaced, 0);
        } else if (count >= MaxRecordNumber) {
            result = Result(SaveFileFull, 0);
        } else {
            result.Record = record;
            SlotChange change = {SlotAppended, result.Number, nullptr, &result.Record};
            TellBefore(hooks, &change, 1);
            bool written = WriteSlots(file, &result.Record, 1, SlotOffset(result.Number));
            if (!written) result.Outcome = SaveFailed;
            TellAfter(hooks, &change, 1, written);
        }
        FileUnlockRange(file, lockedFrom, 0);
        return result;
    }
}

namespace {

// Which slots of a span the caller changes, kept between calls.
std::vector<unsigned char> Wanted;

// RewriteRun and RewriteChangedSlots in one: the span locked, its name
// looked at and its slots read again once. With onlyChanged, a slot whose
// after[] equals its before[] on entry is left as it is, and each group of
// neighbouring changed slots is one write with its own Before and After.
RunResult Rewrite(int file, const char* name, uint16_t first, unsigned count, UserRecord* before, UserRecord* after,
                  RemakeRecord remake, void* remakeContext, const WriteHooks* hooks, bool onlyChanged) {
    RunResult result = {0, 0, false, false, false};
    if (Wanted.size() < count) Wanted.resize(count);
    unsigned wanted = 0;
    for (unsigned i = 0; i < count; ++i) {
        Wanted[i] = !onlyChanged || std::memcmp(&before[i], &after[i], RecordSize) != 0;
        wanted += Wanted[i];
    }
    if (count == 0 || first == 0) {
        result.NotSaved = wanted;
        return result;
    }
    int64_t offset = SlotOffset(first);
    int64_t length = int64_t(count) * RecordSize;
    if (FileLockRange(file, offset, length, RecordLockMillis) == -1) {
        result.NotSaved = wanted;
        result.Locked = true;
        return result;
    }
    if (!StillNamed(file, name)) {
        FileUnlockRange(file, offset, length);
        result.NotSaved = wanted;
        result.Replaced = true;
        return result;
    }
    if (FreshRecords.size() < count) FreshRecords.resize(count);
    UserRecord* fresh = FreshRecords.data();
    int bytes = FileReadAt(file, fresh, count * RecordSize, offset);
    if (bytes < 0) {
        FileUnlockRange(file, offset, length);
        result.NotSaved = wanted;
        result.ReadFailed = true;
        return result;
    }
    unsigned got = unsigned(bytes) / RecordSize;
    // The file was cut short meanwhile: the slots past its end are gone.
    for (unsigned i = got; i < count; ++i) result.NotSaved += Wanted[i];
    if (got < count) count = got;
    SlotChange* changes = ChangesFor(count);
    for (unsigned i = 0; i < count; ++i) {
        if (!Wanted[i]) {
            before[i] = after[i] = fresh[i];
            continue;
        }
        if (std::memcmp(&fresh[i], &before[i], RecordSize) != 0) {
            if (remake)
                remake(remakeContext, first + i, before[i], fresh[i], &after[i]);
            else
                after[i] = MergeRecord(fresh[i], before[i], after[i]);
            before[i] = fresh[i];
        }
        changes[i] = SlotChange{SlotRewritten, first + i, &before[i], &after[i]};
    }
    for (unsigned i = 0; i < count;) {
        if (!Wanted[i]) {
            ++i;
            continue;
        }
        unsigned end = i;
        while (end < count && Wanted[end]) ++end;
        unsigned n = end - i;
        TellBefore(hooks, changes + i, n);
        bool written = FileWriteAt(file, after + i, n * RecordSize, offset + int64_t(i) * RecordSize) ==
                       n * RecordSize;
        if (written)
            result.Written += n;
        else
            result.NotSaved += n;
        TellAfter(hooks, changes + i, n, written);
        i = end;
    }
    FileUnlockRange(file, offset, length);
    return result;
}

}  // namespace

RunResult RewriteRun(int file, const char* name, uint16_t first, unsigned count, UserRecord* before, UserRecord* after,
                     RemakeRecord remake, void* remakeContext, const WriteHooks* hooks) {
    return Rewrite(file, name, first, count, before, after, remake, remakeContext, hooks, false);
}

RunResult RewriteChangedSlots(int file, const char* name, uint16_t first, unsigned count, UserRecord* before,
                              UserRecord* after, RemakeRecord remake, void* remakeContext, const WriteHooks* hooks) {
    return Rewrite(file, name, first, count, before, after, remake, remakeContext, hooks, true);
}

bool WriteNewRecords(int file, uint32_t first, const UserRecord* records, unsigned count,
                     const WriteHooks* hooks) {
    if (count == 0) return true;
    if (first == 0) return false;
    int64_t offset = SlotOffset(first);
    int64_t length = int64_t(count) * RecordSize;
    if (FileLockRange(file, offset, length, RecordLockMillis) == -1) return false;
    SlotChange* changes = nullptr;
    if (hooks && (hooks->Before || hooks->After)) {
        changes = ChangesFor(count);
        for (unsigned i = 0; i < count; ++i) changes[i] = SlotChange{SlotAppended, first + i, nullptr, &records[i]};
    }
    TellBefore(hooks, changes, count);
    bool written = WriteSlots(file, records, count, offset);
    TellAfter(hooks, changes, count, written);
    FileUnlockRange(file, offset, length);
    return written;
}

bool WriteTrailingBytes(int file, uint32_t records, const std::string& bytes) {
    if (bytes.empty()) return true;
    int64_t offset = int64_t(records) * RecordSize;
    return FileWriteAt(file, bytes.data(), unsigned(bytes.size()), offset) == bytes.size();
}
