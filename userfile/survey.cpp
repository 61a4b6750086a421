// Whole-file questions over block reads: one system call per block, so
// asking before a purge or after a name costs little even on a large board.
#include "userfile/survey.h"

namespace {

const unsigned SurveyBlockRecords = 91;  // about 16 KB per read

unsigned char FoldAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? (unsigned char)(c - 32) : c; }

// Calls visit on each record of file in order until it returns true;
// returns that record's number, or 0, with *failed set when a read failed.
template <typename Visit>
uint16_t EachRecord(int file, Visit visit, bool* failed) {
    static UserRecord block[SurveyBlockRecords];
    unsigned number = 0;
    *failed = false;
    while (number < MaxRecordNumber) {
        int got = ReadRecordBlock(file, block, SurveyBlockRecords, uint16_t(number + 1));
        if (got < 0) *failed = true;
        if (got <= 0) break;
        for (int i = 0; i < got; ++i)
            if (visit(block[i], uint16_t(number + 1 + i))) return uint16_t(number + 1 + i);
        number += got;
    }
    return 0;
}

}  // namespace

bool SameName(const char* a, const char* b, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        unsigned char x = FoldAscii((unsigned char)a[i]), y = FoldAscii((unsigned char)b[i]);
        if (x != y) return false;
        if (x == 0) return true;
    }
    return true;
}

bool PurgeRemoves(const UserRecord& record) {
    return (Word(record.Flags) & DeletedFlag) && SignedWord(record.Privilege) < Extra;
}

int CountPurgeable(int file) {
    int count = 0;
    bool failed;
    EachRecord(file, [&](const UserRecord& record, uint16_t) {
        if (PurgeRemoves(record)) ++count;
        return false;
    }, &failed);
    return failed ? -1 : count;
}

uint16_t FirstWithName(int file, const char* name, size_t size, uint16_t except) {
    if (size == 0 || name[0] == 0) return 0;
    if (size > sizeof(UserRecord::Name)) size = sizeof(UserRecord::Name);
    bool failed;
    return EachRecord(file, [&](const UserRecord& record, uint16_t number) {
        return number != except && SameName(record.Name, name, size);
    }, &failed);
}
