// The purge: marked records below Extra leave the user file for the
// old-records file, the previous file is kept as the backup, and the new
// file takes the user file's name in one atomic step. The helper files lie
// beside the user file, named from its name without the extension:
// user.bbs gives user.old and user.bak, each first built under a temporary
// name (user$$$$.$$$, user$old.$$$, user$bak.$$$).
#ifndef SYSOP_USERFILE_PURGE_H
#define SYSOP_USERFILE_PURGE_H

#include <cstdint>
#include <string>

#include "userfile/write.h"

struct PurgeNames {
    std::string Temp;        // the records that stay, becomes the user file
    std::string OldTemp;     // the removed records, becomes Old
    std::string BackupTemp;  // the user file as it was, becomes Backup
    std::string Old;         // the records removed by the last purge
    std::string Backup;      // the user file as it was before the last purge
};

PurgeNames PurgeNamesFor(const std::string& userPath);

enum PurgeOutcome {
    PurgeDone,              // swapped and flushed to the disk
    PurgeNotFlushed,        // swapped, but a flush of the folder failed (before
                            // or after the swap)
    PurgeNameClash,         // a helper name leads to the user file: nothing done
    PurgeTooManyRecords,    // more than 65535 records: nothing done
    PurgeFileInUse,         // another holds a lock on the user file: nothing done
    PurgeUserFileGone,      // the name leads to no user file that opens: nothing done
    PurgeCantCreateTemp,    // nothing swapped
    PurgeCantCreateOld,     // its file not made or its name not free: nothing swapped
    PurgeCantKeepOwner,     // a new file cannot have the user file's owner: nothing swapped
    PurgeDiskFull,          // a copy or flush fell short: nothing swapped
    PurgeReadError,         // a read of the user file failed: nothing swapped
    PurgeCantRemoveBackup,  // the backup's name cannot be replaced: nothing swapped
    PurgeCantMakeBackup,    // nothing swapped
    PurgeFileChanged,       // the user file changed during two tries: nothing swapped
    PurgeCantReplace,       // the new file could not take the user file's name
    PurgeArchiveNotPlaced,  // swapped, but Name kept its previous file; the new
                            // one is left under its temporary name
    PurgeCantReopen,        // swapped, but the new user file cannot be opened
};

struct PurgeResult {
    PurgeOutcome Outcome;
    unsigned Removed;     // records moved to the old-records file
    uint16_t StoppedAt;   // PurgeDiskFull: the record being copied, 0 if none
    int File;             // the user file open now: the new one after a swap,
                          // the one passed in (or the one reopened) otherwise;
                          // -1 after PurgeCantReopen
    bool Reopened;        // the name had been given to another file, which
                          // was opened in place of the one passed in
    bool Flushed;         // false when the swap's folder flush failed, which
                          // a later failure to reopen must not hide
    std::string Name;     // the file a failure message names
};

// Purges the user file at openedPath (or the file a symbolic link there
// leads to), which is open as file. It holds a write lock on the whole
// file while it runs, works on the file now under the name when that is no
// longer file, and swaps only when the user file still holds the bytes it
// copied. Every file it writes is created new, never through a link, with
// the user file's owner and mode. Before the swap every failure leaves the
// user file, the previous old-records file and backup exactly as they
// were, the temporaries removed. After the swap file is closed and the new
// user file opened in its place. hooks, which may be null, hear of the
// removed records (SlotRemoved: their numbers and bytes in the user file
// as it was) under the lock just before the swap, and of whether the swap
// happened; a purge that removes nothing tells them nothing.
PurgeResult PurgeUserFile(int file, const std::string& openedPath, const WriteHooks* hooks = nullptr);

enum FinishOutcome {
    FinishNothing,  // no earlier purge's files were waiting
    FinishDone,     // the backup and old-records file of a purge stopped
                    // after its swap now have their names
    FinishInUse,    // another holds a lock on the user file (perhaps a purge
                    // still placing its own): left to it
    FinishFailed,   // Name would not take its file; the rest left as found
};

struct FinishResult {
    FinishOutcome Outcome;
    std::string Name;  // FinishFailed: the name not taken
};

// Both programs call this on opening the user file for writing, before
// anything else: a purge stopped after its swap left the file as it was and
// the callers it removed under their temporary names only, where nothing
// else would look for them. Under the lock on the whole file (file, open
// as openedPath) they take their names, as the next purge would. Costs a
// few lookups of names when nothing waits.
FinishResult FinishEarlierPurge(int file, const std::string& openedPath);

#endif
