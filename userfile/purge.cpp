// Purge. The order of the steps is what keeps the callers safe: the new
// file is on disk before it takes the user file's name, the old file gets
// its backup name as a second link while it keeps its own, and the swap is
// one rename. A crash at any step leaves the user file either old or new,
// and the old content complete under one of the two names.
#include "userfile/purge.h"

#include <cstring>

#include "system/files.h"
#include "userfile/record.h"

namespace {

// Records per output block: large sequential writes, about 128 KB.
const unsigned BlockRecords = 728;

struct OutputFile {
    int Handle;
    unsigned Fill;  // records waiting in Block
    bool Failed;    // a write came up short
    UserRecord Block[BlockRecords];
};

OutputFile KeptRecords, RemovedRecords;  // static: too large for the stack

void StartOutput(OutputFile* out, int handle) {
    out->Handle = handle;
    out->Fill = 0;
    out->Failed = false;
}

bool FlushOutput(OutputFile* out) {
    unsigned bytes = out->Fill * RecordSize;
    if (bytes && FileWrite(out->Handle, out->Block, bytes) != bytes) out->Failed = true;
    // The disk works while the copy goes on; the final sync waits less.
    if (bytes) FileStartWriteback(out->Handle);
    out->Fill = 0;
    return !out->Failed;
}

bool AddRecord(OutputFile* out, const UserRecord& record) {
    out->Block[out->Fill++] = record;
    return out->Fill < BlockRecords || FlushOutput(out);
}

// The user file is read in blocks too; only whole records count.
UserRecord InputBlock[BlockRecords];

// Copies the open user file into a new file, for file systems that refuse
// hard links. True when every byte reached the disk.
bool CopyUserFile(int file, const std::string& dest) {
    int out = FileCreate(dest.c_str());
    if (out < 0) return false;
    static char block[1 << 16];
    bool ok = true;
    for (int64_t offset = 0;; offset += sizeof block) {
        unsigned n = FileReadAt(file, block, sizeof block, offset);
        if (n == 0) break;
        if (FileWrite(out, block, n) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && FileLength(out) == FileLength(file) && FileSync(out) == 0;
    FileClose(out);
    if (!ok) FileDelete(dest.c_str());
    return ok;
}

// Keeps the present user file under the backup name, never leaving the
// user file's own name empty.
PurgeOutcome KeepBackup(int file, const std::string& userPath, const std::string& backup) {
    if (FileExists(backup.c_str()) && FileDelete(backup.c_str()) != 0) return PurgeCantRemoveBackup;
    int linked = FileLink(userPath.c_str(), backup.c_str());
    if (linked == -2) linked = CopyUserFile(file, backup) ? 0 : -1;
    if (linked != 0) return PurgeCantMakeBackup;
    SyncDirectoryOf(backup.c_str());
    return PurgeDone;
}

PurgeResult Outcome(PurgeOutcome outcome, int file, const std::string& name = "") {
    PurgeResult result;
    result.Outcome = outcome;
    result.Removed = 0;
    result.StoppedAt = 0;
    result.File = file;
    result.Name = name;
    return result;
}

}  // namespace

PurgeNames PurgeNamesFor(const std::string& userPath) {
    size_t slash = userPath.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = userPath.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    std::string stem = dot != std::string::npos && dot > nameStart ? userPath.substr(0, dot) : userPath;
    return PurgeNames{stem + "$$$$.$$$", stem + ".old", stem + ".bak"};
}

bool PurgeRemoves(const UserRecord& record) {
    return (Word(record.Flags) & DeletedFlag) && SignedWord(record.Privilege) < Extra;
}

PurgeResult PurgeUserFile(int file, const std::string& openedPath) {
    // Through a symbolic link the purge works on the file it leads to, so
    // the board's file is the one purged, not the link replaced.
    const std::string userPath = ResolvedPath(openedPath.c_str());
    PurgeNames names = PurgeNamesFor(userPath);
    // The temporary and old-records files are cut to nothing when created,
    // so neither may be the user file under another name; the backup name
    // is only unlinked, which leaves a second link to the user file whole.
    // userPath is resolved, so a name that leads to it resolves to it.
    auto isUserFile = [&](const std::string& name) { return ResolvedPath(name.c_str()) == userPath; };
    bool clash = isUserFile(names.Backup);
    // A file named like a temporary file is another file's purge in the
    // making, which that file's next purge would cut to nothing.
    const std::string tempEnding = "$$$$.$$$";
    clash = clash || (userPath.size() >= tempEnding.size() &&
                      userPath.compare(userPath.size() - tempEnding.size(), tempEnding.size(),
                                       tempEnding) == 0);
    const std::string* truncated[] = {&names.Temp, &names.Old};
    for (const std::string* helper : truncated)
        clash = clash || isUserFile(*helper) || SameFile(helper->c_str(), userPath.c_str());
    if (clash) return Outcome(PurgeNameClash, file);
    if (FileLength(file) / RecordSize > MaxRecordNumber) return Outcome(PurgeTooManyRecords, file);

    int temp = FileCreate(names.Temp.c_str());
    if (temp < 0) return Outcome(PurgeCantCreateTemp, file, names.Temp);
    int old = FileCreate(names.Old.c_str());
    if (old < 0) {
        FileClose(temp);
        return Outcome(PurgeCantCreateOld, file, names.Old);
    }
    StartOutput(&KeptRecords, temp);
    StartOutput(&RemovedRecords, old);

    unsigned count = 0;
    bool full = false;
    unsigned number = 0;  // the last record taken from the user file
    while (!full && number < MaxRecordNumber) {
        unsigned got = ReadRecordBlock(file, InputBlock, BlockRecords, uint16_t(number + 1));
        if (got == 0) break;  // the copy is complete
        for (unsigned i = 0; i < got; ++i) {
            UserRecord& record = InputBlock[i];
            ++number;
            bool removed = PurgeRemoves(record);
            SetWord(record.Flags, 0);
            if (!AddRecord(removed ? &RemovedRecords : &KeptRecords, record)) {
                full = true;
                break;
            }
            if (removed) ++count;
        }
    }
    if (!full) full = !FlushOutput(&KeptRecords) || !FlushOutput(&RemovedRecords);
    if (!full) full = FileSync(temp) != 0 || FileSync(old) != 0;
    FileClose(temp);
    FileClose(old);
    if (full) {
        PurgeResult result = Outcome(PurgeDiskFull, file);
        result.StoppedAt = uint16_t(number);
        return result;
    }

    PurgeOutcome backup = KeepBackup(file, userPath, names.Backup);
    if (backup != PurgeDone) return Outcome(backup, file, names.Backup);
    if (FileReplace(names.Temp.c_str(), userPath.c_str()) != 0)
        return Outcome(PurgeCantReplace, file, userPath);
    // The swap has happened either way; a failed flush only means it may
    // not survive a crash, which the operator must be told.
    bool flushed = SyncDirectoryOf(userPath.c_str()) == 0;

    FileClose(file);
    PurgeResult result = Outcome(flushed ? PurgeDone : PurgeNotFlushed, -1, userPath);
    result.Removed = count;
    result.File = FileOpen(userPath.c_str(), OpenReadWrite);
    if (result.File < 0) result.Outcome = PurgeCantReopen;
    return result;
}
