// The purge: marked records below Extra leave the user file for the
// old-records file, the previous file is kept as the backup, and the new
// file takes the user file's name in one atomic step. The helper files lie
// beside the user file, named from its name without the extension:
// user.bbs gives user$$$$.$$$, user.old and user.bak.
#ifndef SYSOP_USERFILE_PURGE_H
#define SYSOP_USERFILE_PURGE_H

#include <cstdint>
#include <string>

#include "userfile/record.h"

struct PurgeNames {
    std::string Temp;    // the records that stay, becomes the user file
    std::string Old;     // the records removed by this purge
    std::string Backup;  // the user file as it was before
};

PurgeNames PurgeNamesFor(const std::string& userPath);

// True when the purge moves record to the old-records file: marked
// deleted and below Extra.
bool PurgeRemoves(const UserRecord& record);

enum PurgeOutcome {
    PurgeDone,              // swapped and flushed to the disk
    PurgeNotFlushed,        // swapped, but the folder's flush failed
    PurgeNameClash,         // a helper name leads to the user file: nothing done
    PurgeTooManyRecords,    // more than 65535 records: nothing done
    PurgeCantCreateTemp,    // nothing done
    PurgeCantCreateOld,     // the empty temporary file is left
    PurgeDiskFull,          // a copy or flush fell short; the user file untouched
    PurgeCantRemoveBackup,  // the old backup stands; the user file untouched
    PurgeCantMakeBackup,    // the user file untouched
    PurgeCantReplace,       // the new file could not take the user file's name
    PurgeCantReopen,        // swapped, but the new user file cannot be opened
};

struct PurgeResult {
    PurgeOutcome Outcome;
    unsigned Removed;     // records moved to the old-records file
    uint16_t StoppedAt;   // PurgeDiskFull: the record being copied, 0 if none
    int File;             // the user file open now: the new one after a swap,
                          // the one passed in otherwise; -1 after PurgeCantReopen
    std::string Name;     // the file a failure message names
};

// Purges the user file at openedPath (or the file a symbolic link there
// leads to), which is open as file. Before the swap every failure leaves
// the user file's content under its own name, still open as file. After
// the swap file is closed and the new user file opened in its place.
PurgeResult PurgeUserFile(int file, const std::string& openedPath);

#endif
