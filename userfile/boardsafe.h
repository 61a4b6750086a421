// Writing records into a caller file that the board writes at the same
// time. A save locks the record's slot, reads it again and merges what the
// board changed since it was read; a new caller goes in at the true end of
// the file; the name check finds a file replaced under its name. Each
// returns what happened; the program that called says it.
#ifndef SYSOP_USERFILE_BOARDSAFE_H
#define SYSOP_USERFILE_BOARDSAFE_H

#include <cstdint>

#include "userfile/record.h"

// How long a save waits for a record or the end of the file when another
// holds a lock on it.
const int RecordLockMillis = 1000;

enum SaveOutcome {
    SaveWritten,   // the slot still held the record as read; written over it
    SaveMerged,    // the board had changed the slot; written with its changes kept
    SaveGone,      // the file no longer reaches the slot; nothing written
    SaveLocked,    // another held a lock on the slot all the wait; nothing written
    SaveFailed,    // no such record number, or the write fell short
    SaveAppended,  // a new record went in at the end of the file
    SaveFileFull,  // a new record, and the file holds 65535 already; nothing written
};

struct SaveResult {
    SaveOutcome Outcome;
    uint16_t Number;    // the record's number in the file (an append's new one)
    UserRecord Record;  // SaveWritten, SaveMerged, SaveAppended: what the slot holds now
};

// Saves edited, a changed copy of record n of file, which read asRead.
// Under a write lock on the slot (waiting RecordLockMillis), the slot is
// read again: unchanged, edited goes in as it is; changed, the merge of
// MergeRecord goes in; where no lock can be had at all the save goes on
// with the read alone. The lock is released before returning. On every
// outcome but SaveWritten and SaveMerged the file is as it was.
SaveResult SaveRecordTo(int file, uint16_t n, const UserRecord& asRead, const UserRecord& edited);

// Appends record as the next record of file, under a lock on the range
// past the end (waiting RecordLockMillis): records another writer appended
// meanwhile stay, and Number says where the record went. Bytes at the end
// that form no whole record are written over. A failed append leaves no
// part of the record behind.
SaveResult AppendRecordTo(int file, const UserRecord& record);

// The slot's fresh bytes with every field in which edited differs from
// asRead taken from edited. FirstCalled is the save's own stamp and always
// comes from edited.
UserRecord MergeRecord(const UserRecord& fresh, const UserRecord& asRead, const UserRecord& edited);

enum FileNameCheck {
    FileStillNamed,  // path leads to the file open
    FileReopened,    // path leads to another file, now open in its place
    FileNameLost,    // path leads to another file, or none, that cannot be opened
};

// Before a save or a walk: whether path still leads to the file open as
// *file. When another file has taken the name, that one is opened for
// reading and writing, the old one closed, and *file is the new handle;
// when it cannot be opened *file stays as it was.
FileNameCheck FollowFileName(int* file, const char* path);

#endif
