// The one way records are written into a caller file: a save into a slot,
// an append at the end, a run of slots rewritten (mark old), and the
// records of a file being made (the purge's new files, an import). Each
// writes under a lock on what it writes, into the user file only while
// its name still leads to the file open, and tells its caller, through
// optional hooks, exactly what the slots held before and hold after: under
// the lock, once the bytes are final and before any of them goes to the
// file, and again once the write is done or has failed. The record layer
// knows nothing of who listens; a journal commits its entries in Before
// and marks them failed in After.
#ifndef SYSOP_USERFILE_WRITE_H
#define SYSOP_USERFILE_WRITE_H

#include <cstdint>
#include <string>

#include "userfile/record.h"

// How long a write waits for a record or the end of the file when another
// holds a lock on it.
const int RecordLockMillis = 1000;

enum SlotChangeKind {
    SlotRewritten,  // a record's slot written over: Before and After both set
    SlotAppended,   // a record added after the last one: After only
    SlotRemoved,    // a record the purge leaves out of the new user file: Before only
};

struct SlotChange {
    SlotChangeKind Kind;
    uint32_t Number;           // the record's number in the file written (SlotRemoved:
                               // in the file purged); above 65535 only in an import
    const UserRecord* Before;  // the slot's bytes before the write; nullptr for SlotAppended
    const UserRecord* After;   // the bytes written; nullptr for SlotRemoved
};

// Both may be null. The changes, and the records they point to, are valid
// only during the call. A write refused before its bytes were settled (a
// slot gone, held locked, holding another caller; a full file) calls
// neither.
struct WriteHooks {
    // Called once per write, under its lock, with the final bytes, before
    // any byte of them goes to the file.
    void (*Before)(void* context, const SlotChange* changes, unsigned count);
    // Called once the same write is done (written) or has failed: when not
    // written, some or none of the changes may have reached the file.
    void (*After)(void* context, const SlotChange* changes, unsigned count, bool written);
    void* Context;
};

enum SaveOutcome {
    SaveWritten,   // the slot still held the record as read; written over it
    SaveMerged,    // the board had changed the slot; written with its changes kept
    SaveGone,      // the file no longer reaches the slot; nothing written
    SaveLocked,    // another held a lock on the slot all the wait; nothing written
    SaveFailed,    // no such record number, or the write fell short
    SaveAppended,  // a new record went in at the end of the file
    SaveFileFull,  // a new record, and the file holds 65535 already; nothing written
    SaveMoved,     // the slot holds another caller now (see SameCaller); nothing written
    SaveReplaced,  // the name leads to another file now; nothing written: follow the
                   // name (FollowFileName) and save again
};

struct SaveResult {
    SaveOutcome Outcome;
    uint16_t Number;    // the record's number in the file (an append's new one)
    UserRecord Before;  // SaveWritten, SaveMerged, SaveMoved: what the slot held
    UserRecord Record;  // SaveWritten, SaveMerged, SaveAppended: what the slot holds now
};

// The writes into a user file below take name, the name it was opened by,
// and write only while it still leads to the open file, which they look at
// under their lock: another program's purge swaps a new file in under the
// same name while it holds the whole file locked, so a writer that waited
// for that lock would otherwise write into the old file, which is the
// backup by then. Such a write is refused (SaveReplaced, Replaced) with
// nothing written. name null skips the look, for a file no other program
// names.

// Saves edited, a changed copy of record n of file, which read asRead.
// Under a write lock on the slot (waiting RecordLockMillis), the slot is
// read again: unchanged, edited goes in as it is; changed but still the
// same caller, the merge of MergeRecord goes in; another caller, nothing
// (SaveMoved). Where no lock can be had at all the save goes on with the
// read alone. The lock is released before returning. On every outcome but
// SaveWritten and SaveMerged the file is as it was. hooks may be null.
SaveResult SaveRecordTo(int file, const char* name, uint16_t n, const UserRecord& asRead, const UserRecord& edited,
                        const WriteHooks* hooks = nullptr);

// Appends record as the next record of file, under a lock on the range
// past the end (waiting RecordLockMillis): records another writer appended
// meanwhile stay, and Number says where the record went. Bytes at the end
// that form no whole record are written over. A failed append leaves no
// part of the record behind. hooks may be null.
SaveResult AppendRecordTo(int file, const char* name, const UserRecord& record, const WriteHooks* hooks = nullptr);

// Makes *out, the record to write, from the fresh bytes of a slot that no
// longer holds asRead, what the caller read from it (a board rewrote it
// meanwhile). On entry *out holds what the caller meant to write.
typedef void (*RemakeRecord)(void* context, uint32_t number, const UserRecord& asRead, const UserRecord& fresh,
                             UserRecord* out);

struct RunResult {
    unsigned Written;   // records that reached the file
    unsigned NotSaved;  // records locked all the wait, cut off the file, or not written
    bool ReadFailed;    // reading the slots again failed: nothing of the run written
    bool Replaced;      // the name leads to another file now: nothing of the run written
    bool Locked;        // another held the range locked all the wait: nothing of the run written
};

// Rewrites the count neighbouring slots from record first, in one write
// under one lock on their range (waiting RecordLockMillis). On entry
// before[] holds the records as the caller read them and after[] what to
// write; the slots are read again under the lock, and for each that no
// longer holds before[i] after[i] is made anew by remake from its fresh
// bytes (remake null: the caller's changes merged into them as a save
// merges). On return before[] holds what the slots held and after[] what was
// written. A run held locked all the wait is not written; records the
// file no longer reaches are dropped from the end of the run. hooks may be
// null; Before sees every record of the run that is written.
RunResult RewriteRun(int file, const char* name, uint16_t first, unsigned count, UserRecord* before, UserRecord* after,
                     RemakeRecord remake, void* remakeContext, const WriteHooks* hooks = nullptr);

// RewriteRun over a span of slots of which the caller changes only some:
// a slot whose after[] equals its before[] on entry is locked and read with
// the rest but neither written nor told to the hooks (on return both hold
// what the slot holds). Each group of neighbouring changed slots is one
// write, with its own Before and After. One lock, one look at the name and
// one read serve the whole span, so a pass that changes most records but
// not all pays them once per span rather than once per group. Written and
// NotSaved count changed slots only.
RunResult RewriteChangedSlots(int file, const char* name, uint16_t first, unsigned count, UserRecord* before,
                              UserRecord* after, RemakeRecord remake, void* remakeContext,
                              const WriteHooks* hooks = nullptr);

// Writes count records as records first, first + 1, ... of a file being
// made, which no other program writes yet (the purge's new files, an
// import), under a lock on their range. True when every byte reached the
// file. hooks may be null; the records are told as appended.
bool WriteNewRecords(int file, uint32_t first, const UserRecord* records, unsigned count,
                     const WriteHooks* hooks = nullptr);

// Writes bytes that form no whole record after the records whole records
// of a file being made, as an export of a file that ended so gives them
// back. True when every byte reached the file.
bool WriteTrailingBytes(int file, uint32_t records, const std::string& bytes);

#endif
