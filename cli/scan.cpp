// The block scan over a caller file, or over the records a selection of
// the query language picks, and the messages shared by every subcommand.
#include <cstdio>
#include <cstring>

#include "cli/output.h"
#include "cli/users.h"
#include "query/query.h"
#include "system/environment.h"
#include "system/files.h"
#include "userfile/purge.h"
#include "userfile/stamp.h"

namespace {

const unsigned BlockRecords = 728;  // about 128 KB per read
// One buffer serves every scan that reads in blocks, so two such scans cannot be interleaved:
// beginning or restarting one throws away what the other had buffered.
UserRecord Block[BlockRecords];
unsigned BlockCount = 0, BlockNext = 0;

}  // namespace

// Output held so far is flushed first, so the message appears after the lines that preceded it.
// Returning the exit code lets a caller refuse and return in one statement.
int Refuse(const std::string& path, const std::string& message) {
    OutFlush();
    std::fprintf(stderr, "sysop-users: %s: %s\n", path.c_str(), message.c_str());
    return ExitProblems;
}

// Returns nothing, since a warning leaves the exit code to the caller.
void Warn(const std::string& path, const std::string& message) {
    OutFlush();
    std::fprintf(stderr, "sysop-users: %s: warning: %s\n", path.c_str(), message.c_str());
}

void Complain(const std::string& path, unsigned long record, const std::string& message) {
    OutFlush();
    std::fprintf(stderr, "sysop-users: %s: record %lu: %s\n", path.c_str(), record, message.c_str());
}

// On false the message is already out and no file is open, so there is nothing to end.
bool BeginScan(RecordScan* scan, const std::string& path) {
    scan->File = FileOpen(path.c_str(), OpenRead);
    if (scan->File < 0) {
        Refuse(path, "cannot open the caller file");
        return false;
    }
    scan->Length = FileLength(scan->File);
    scan->Number = 0;
    scan->ReadFailed = false;
    // Equal counters mean an empty buffer, which makes the first NextRecord read from this file
    // rather than serve records left by an earlier scan.
    BlockCount = BlockNext = 0;
    return true;
}

// Call after BeginScan, as the query works on the file opened there. With neither text given,
// Selection stays unset and NextRecord reads blocks. After a failure the database may still be
// open, so EndScan is needed all the same.
int SelectInScan(RecordScan* scan, const std::string& where, const std::string& sort) {
    if (where.empty() && sort.empty()) return ExitDone;
    std::string error;
    scan->Query = OpenQueryDatabase(scan->File, TodayStamp, &error);
    if (!scan->Query) {
        std::fprintf(stderr, "sysop-users: %s\n", error.c_str());
        return ExitProblems;
    }
    bool inSort = false;
    scan->Selection = SelectCallers(scan->Query, where, sort, &error, &inSort);
    if (!scan->Selection) {
        std::fprintf(stderr, "sysop-users: %s: %s\n", inSort ? "--sort" : "--where", error.c_str());
        return ExitUsage;
    }
    return ExitDone;
}

namespace {

const UserRecord* NextSelected(RecordScan* scan) {
    std::string error;
    switch (StepQuery(scan->Selection, &error)) {
    case QueryRow:
        if (const UserRecord* record = SelectedCaller(scan->Selection, &scan->Number)) return record;
        scan->ReadFailed = true;  // picked, then gone from the file
        return nullptr;
    case QueryDone: return nullptr;
    case QueryReadFailed: scan->ReadFailed = true; return nullptr;
    case QueryFailed: scan->QueryError = error; return nullptr;
    }
    return nullptr;
}

}  // namespace

// Null means the end or a failure alike; ScanOutcome tells them apart. A record from a block scan
// lies in the shared buffer and is overwritten when a later call reads the next block, so copy
// what must last.
const UserRecord* NextRecord(RecordScan* scan) {
    if (scan->Selection) return NextSelected(scan);
    if (BlockNext == BlockCount) {
        // Number counts the records already handed out, so it is also the zero-based index of the
        // next: after 728 records the read starts at the 729th. Widening before the multiplication
        // keeps large offsets from overflowing.
        int64_t offset = int64_t(scan->Number) * RecordSize;
        // The division drops an incomplete record at the end, which TrailingBytes fetches instead.
        int64_t left = (scan->Length - offset) / RecordSize;
        if (left <= 0) return nullptr;
        unsigned want = left < BlockRecords ? unsigned(left) : BlockRecords;
        int bytes = FileReadAt(scan->File, Block, want * RecordSize, offset);
        BlockCount = bytes < 0 ? 0 : unsigned(bytes) / RecordSize;
        BlockNext = 0;
        // An error, or an end before the length the file had: either way
        // the records after it were not read.
        if (BlockCount < want) scan->ReadFailed = true;
        // A short block is still served: if 700 of 728 records arrive, those 700 are returned
        // although ReadFailed is already set.
        if (BlockCount == 0) return nullptr;
    }
    ++scan->Number;
    return &Block[BlockNext++];
}

bool RestartScan(RecordScan* scan) {
    if (scan->Selection) RestartQuery(scan->Selection);
    // The length is taken afresh, so a second pass covers records added since the first began.
    scan->Length = FileLength(scan->File);
    scan->Number = 0;
    scan->ReadFailed = false;
    BlockCount = BlockNext = 0;
    return scan->Length >= 0;
}

// An empty result means either no odd bytes or a failed read; ReadFailed distinguishes the two.
std::string TrailingBytes(RecordScan* scan) {
    unsigned count = unsigned(scan->Length % RecordSize);
    std::string bytes(count, '\0');
    if (count && FileReadAt(scan->File, &bytes[0], count, scan->Length - count) != int(count)) {
        bytes.clear();
        scan->ReadFailed = true;
    }
    return bytes;
}

int ScanOutcome(const RecordScan& scan, const std::string& path) {
    if (!scan.QueryError.empty()) {
        // Pending output is dropped for a query error, whereas a read error goes through Refuse,
        // which flushes it.
        OutDiscard();
        std::fprintf(stderr, "sysop-users: %s\n", scan.QueryError.c_str());
        return ExitUsage;
    }
    if (scan.ReadFailed) return Refuse(path, "read error");
    return ExitDone;
}

void EndScan(RecordScan* scan) {
    // Released in reverse order of opening: the selection belongs to the database, and the
    // database was opened on the file.
    FinishQuery(scan->Selection);
    CloseQueryDatabase(scan->Query);
    scan->Selection = nullptr;
    scan->Query = nullptr;
    FileClose(scan->File);
    scan->File = -1;
}

// A trial pass over every record; outcome completes the message with what the failure means for
// the caller's work. It uses the shared buffer, so it must not run in the middle of another block
// scan.
bool ReadsWhole(const std::string& path, const std::string& outcome) {
    RecordScan scan;
    if (!BeginScan(&scan, path)) return false;
    while (NextRecord(&scan)) {
    }
    bool failed = scan.ReadFailed;
    EndScan(&scan);
    if (failed) Refuse(path, "read error; " + outcome);
    return !failed;
}

// Returns the open file, which the caller must close, or -1 with the reason already printed. An
// earlier purge is completed before the file is handed over; finished may be null if the caller
// need not know.
int OpenForWriting(const std::string& path, bool* finished) {
    if (finished) *finished = false;
    int file = FileOpen(path.c_str(), OpenReadWrite);
    if (file < 0) {
        Refuse(path, "cannot open the caller file for writing");
        return -1;
    }
    FinishResult result = FinishEarlierPurge(file, path);
    if (result.Outcome == FinishFailed) {
        FileClose(file);
        Refuse(result.Name, "an earlier purge's file cannot take this name; nothing done");
        return -1;
    }
    if (result.Outcome == FinishDone) {
        PurgeNames names = PurgeNamesFor(ResolvedPath(path.c_str()));
        OutFlush();
        std::fprintf(stderr, "sysop-users: %s: finished an earlier purge: the file as it was is %s, the callers it removed are in %s\n",
                     path.c_str(), names.Backup.c_str(), names.Old.c_str());
        if (finished) *finished = true;
    }
    return file;
}

// A failed write overrides the code passed in, so lost output cannot end in success.
int FinishOutput(int code) {
    if (!OutFlush()) {
        std::fprintf(stderr, "sysop-users: cannot write the output\n");
        return ExitProblems;
    }
    return code;
}

// The question goes to standard error, keeping redirected output free of it. End of input, an
// empty line or another spelling such as "YES" counts as no.
bool AnsweredYes(const std::string& question) {
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    return ReadInputLine(&answer) && (answer == "y" || answer == "Y" || answer == "yes");
}
