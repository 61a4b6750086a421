// Purge. The order of the steps is what keeps the callers safe: the new
// file is on disk before it takes the user file's name, the old file gets
// its backup name as a second link while it keeps its own, and the swap is
// one rename. A crash at any step leaves the user file either old or new,
// and the old content complete under one of the two names.
#include "userfile/purge.h"

#include <cstring>

#include "screen/form.h"
#include "screen/terminal.h"
#include "system/files.h"
#include "system/process.h"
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

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ShowFailure(const char* format, const std::string& path) {
    char message[60];
    FormatString(message, sizeof message, format, BaseName(path).c_str());
    ShowStatus(message);
}

// Back on the record the operator was on, read from the user file.
void ReturnTo(uint16_t record) {
    CurrentRecord = record;
    if (!ReadRecord(record)) std::memset(&RecordBuffer, 0, sizeof RecordBuffer);
}

// Copies the open user file into a new file, for file systems that refuse
// hard links. True when every byte reached the disk.
bool CopyUserFile(const std::string& dest) {
    int out = FileCreate(dest.c_str(), OpenReadWrite);
    if (out < 0) return false;
    static char block[1 << 16];
    bool ok = true;
    for (int64_t offset = 0;; offset += sizeof block) {
        unsigned n = FileReadAt(UserFile, block, sizeof block, offset);
        if (n == 0) break;
        if (FileWrite(out, block, n) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && FileLength(out) == FileLength(UserFile) && FileSync(out) == 0;
    FileClose(out);
    if (!ok) FileDelete(dest.c_str());
    return ok;
}

// Keeps the present user file under the backup name, never leaving the
// user file's own name empty.
bool KeepBackup(const std::string& userPath, const std::string& backup) {
    if (FileExists(backup.c_str()) && FileDelete(backup.c_str()) != 0) {
        ShowFailure("Cant remove %.24s", backup);
        return false;
    }
    int linked = FileLink(userPath.c_str(), backup.c_str());
    if (linked == -2) linked = CopyUserFile(backup) ? 0 : -1;
    if (linked != 0) {
        ShowFailure("Cant make %.24s", backup);
        return false;
    }
    SyncDirectoryOf(backup.c_str());
    return true;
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

void PurgeDeleted(const std::string& openedPath) {
    // Through a symbolic link the purge works on the file it leads to, so
    // the board's file is the one purged, not the link replaced.
    const std::string userPath = ResolvedPath(openedPath.c_str());
    PurgeNames names = PurgeNamesFor(userPath);
    uint16_t startRecord = CurrentRecord;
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
    if (clash) {
        ShowStatus("Purge refused: file name clash");
        return;
    }
    if (FileLength(UserFile) / RecordSize > MaxRecordNumber) {
        ShowStatus("Purge refused: over 65535 recds");
        return;
    }

    int temp = FileCreate(names.Temp.c_str(), OpenReadWrite);
    if (temp < 0) {
        ShowStatus("Cant create temp file!");
        return;
    }
    int old = FileCreate(names.Old.c_str(), OpenReadWrite);
    if (old < 0) {
        ShowStatus("cant create old user file");
        FileClose(temp);
        return;
    }
    StartOutput(&KeptRecords, temp);
    StartOutput(&RemovedRecords, old);

    unsigned count = 0;
    bool full = false;
    CurrentRecord = 0;
    while (!full && CurrentRecord < MaxRecordNumber) {
        unsigned got = ReadRecordBlock(InputBlock, BlockRecords, uint16_t(CurrentRecord + 1));
        if (got == 0) break;  // the copy is complete
        for (unsigned i = 0; i < got; ++i) {
            UserRecord& record = InputBlock[i];
            ++CurrentRecord;
            bool removed =
                (Word(record.Flags) & DeletedFlag) && SignedWord(record.Privilege) < Extra;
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
        ShowStatus("Disk Full");
        // The buffer's copy had its flags cleared; the file's is the truth.
        ReturnTo(CurrentRecord ? CurrentRecord : startRecord);
        return;
    }

    if (!KeepBackup(userPath, names.Backup)) {
        ReturnTo(startRecord);
        return;
    }
    if (FileReplace(names.Temp.c_str(), userPath.c_str()) != 0) {
        ShowFailure("Cant replace %.24s", userPath);
        ReturnTo(startRecord);
        return;
    }
    SyncDirectoryOf(userPath.c_str());

    char message[40];
    FormatString(message, sizeof message, "Purged %u recds", count);
    ShowStatus(message);
    FileClose(UserFile);
    UserFile = FileOpen(userPath.c_str(), OpenReadWrite);
    if (UserFile < 0) {
        ShowFailure("Cant reopen %.24s", userPath);
        ProcessExit(1);
    }
    RecordDirty = false;
    ReturnTo(1);
}
