// Reading caller records by number; writing them is userfile/write.h's.
// Each access is one positioned transfer of whole 180-byte slots, so the
// file position is never left anywhere that matters.
#include "userfile/record.h"

#include <cstring>

#include "system/files.h"
#include "userfile/stamp.h"

namespace {

int64_t SlotOffset(uint16_t n) { return int64_t(uint16_t(n - 1)) * RecordSize; }

void EmptyText(char* field) { field[0] = 0; }

}  // namespace

int ReadRecordBlock(int file, UserRecord* block, unsigned maxRecords, uint16_t first) {
    if (first == 0) return 0;
    unsigned want = MaxRecordNumber - first + 1;
    if (want > maxRecords) want = maxRecords;
    int bytes = FileReadAt(file, block, want * RecordSize, SlotOffset(first));
    return bytes < 0 ? -1 : bytes / int(RecordSize);
}

bool ReadRecordFrom(int file, uint16_t n, UserRecord* record) {
    // Into a scratch copy: a record cut short at the end of the file must
    // not overwrite the one the caller holds.
    UserRecord scratch;
    if (ReadRecordBlock(file, &scratch, 1, n) != 1) return false;
    std::memcpy(record, &scratch, RecordSize);
    return true;
}

unsigned CountRecords(int file) {
    int64_t length = FileLength(file);
    if (length < 0) return 0;
    int64_t count = length / RecordSize;
    return count > MaxRecordNumber ? MaxRecordNumber : unsigned(count);
}

void SetNewCaller(UserRecord* record) {
    UserRecord& r = *record;
    EmptyText(r.Name);
    EmptyText(r.City);
    EmptyText(r.Password);
    EmptyText(r.LastCalled);
    SetWord(r.TimesCalled, 0);
    SetWord(r.OpaqueWordA, 1);
    SetWord(r.OpaqueWordB, 0);
    SetWord(r.OpaqueWordC, 0);
    SetWord(r.MsgArea, 1);
    SetWord(r.OpaqueWordD, 1);
    SetWord(r.Privilege, uint16_t(Normal));
    SetWord(r.OpaqueWordE, 0);
    SetWord(r.Flags, 0);
    SetWord(r.UploadedK, 0);
    SetWord(r.DownloadedK, 0);
    SetWord(r.OpaqueWordF, 0);
    SetWord(r.FileArea, 1);
    SetWord(r.Credit, 0);
    SetWord(r.Debit, 0);
    WriteDateStamp(r.FirstCalled);
}
