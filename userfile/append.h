// Adding records at the end of a caller file the board may be writing:
// the end is found under a lock, so two appenders that both lock never
// write into the same slot.
#ifndef SYSOP_USERFILE_APPEND_H
#define SYSOP_USERFILE_APPEND_H

#include <cstdint>

#include "userfile/record.h"

enum AppendOutcome {
    AppendDone,         // every record is in the file and on the disk
    AppendLocked,       // another holds the end of the file: nothing written
    AppendTooMany,      // the records would pass record 65535: nothing written
    AppendNotWhole,     // the file ends in part of a record: nothing written
    AppendFailed,       // a write or flush fell short: the file cut back as it was
};

struct AppendResult {
    AppendOutcome Outcome;
    uint16_t First;  // AppendDone: the number of the first record added
};

// Appends count records to file after its last whole record, waiting up
// to waitMillis for the end of the file to be free.
AppendResult AppendRecords(int file, const UserRecord* records, unsigned count, int waitMillis);

#endif
