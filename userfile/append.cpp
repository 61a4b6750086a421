// The locked append. The lock covers from the end as it was read to past
// any end, so it must be taken before the length that counts is read: a
// file that grew meanwhile is locked again from its new end.
#include "userfile/append.h"

#include "system/files.h"

AppendResult AppendRecords(int file, const UserRecord* records, unsigned count, int waitMillis) {
    AppendResult result{AppendFailed, 0};
    int64_t length = FileLength(file);
    for (;;) {
        if (length < 0) return result;
        if (FileLockRange(file, length, 0, waitMillis) != 0) {
            result.Outcome = AppendLocked;
            return result;
        }
        int64_t now = FileLength(file);
        if (now == length) break;
        FileUnlockRange(file, length, 0);
        length = now;
    }
    auto done = [&](AppendOutcome outcome) {
        FileUnlockRange(file, length, 0);
        result.Outcome = outcome;
        return result;
    };
    if (length % RecordSize != 0) return done(AppendNotWhole);
    int64_t have = length / RecordSize;
    if (have + count > MaxRecordNumber) return done(AppendTooMany);
    unsigned bytes = count * RecordSize;
    if (FileWriteAt(file, records, bytes, length) != bytes || FileSync(file) != 0) {
        FileTruncate(file, length);
        return done(AppendFailed);
    }
    result.First = uint16_t(have + 1);
    return done(AppendDone);
}
