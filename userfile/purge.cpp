// Purge. The order of the steps is what keeps the callers safe, and what
// lets the next purge (or the next open for writing) tell from the files
// alone where a purge stopped:
//  1. Under the lock on the whole user file, an earlier purge's archive is
//     put in place (see below), stale temporaries are removed as names.
//  2. The new user file's temporary (user$$$$.$$$) is created first, then
//     the old-records temporary (user$old.$$$); both are written and synced.
//  3. The backup temporary (user$bak.$$$) is made: a second link to the
//     user file, or a synced copy. The user file is read again and checked.
//  4. The folder is flushed; the new file is locked; the swap renames
//     user$$$$.$$$ over the user file. Only the swap removes that name.
//  5. user$bak.$$$ takes user.bak, then user$old.$$$ takes user.old; the
//     folder is flushed again, and the locks go.
// A purge that gives up before the swap removes user$bak.$$$, user$old.$$$
// and last user$$$$.$$$. So, to the next purge, what is left means:
//  - user$$$$.$$$ there: stopped before the swap; the user file, user.bak
//    and user.old are as they were, and every temporary is stale (one may
//    be a second link to the user file): removed.
//  - no user$$$$.$$$, but user$bak.$$$ or user$old.$$$: stopped after the
//    swap; they are the file as it was and the callers it removed, and take
//    their names (backup first) before anything else happens.
//  - none: nothing to finish.
#include "userfile/purge.h"

#include <cstring>
#include <vector>

#include "system/files.h"
#include "userfile/boardsafe.h"
#include "userfile/record.h"
#include "userfile/survey.h"
#include "userfile/write.h"

namespace {

// Records per output block: large sequential writes, about 128 KB.
const unsigned BlockRecords = 728;

// The lock on the whole user file: a board's save or another purge holds
// it only briefly, so a longer wait means someone else is purging.
const int LockWaitMillis = 2000;

// A file replaced or changed under the purge is worked on afresh once.
const int Tries = 2;

struct OutputFile {
    int Handle;
    uint32_t Written;  // records in the file so far
    unsigned Fill;     // records waiting in Block
    bool Failed;       // a write came up short
    UserRecord Block[BlockRecords];
};

OutputFile KeptRecords, RemovedRecords;  // static: too large for the stack

void StartOutput(OutputFile* out, int handle) {
    out->Handle = handle;
    out->Written = 0;
    out->Fill = 0;
    out->Failed = false;
}

bool FlushOutput(OutputFile* out) {
    if (out->Fill == 0) return !out->Failed;
    if (!WriteNewRecords(out->Handle, out->Written + 1, out->Block, out->Fill)) out->Failed = true;
    // The disk works while the copy goes on; the final sync waits less.
    FileStartWriteback(out->Handle);
    out->Written += out->Fill;
    out->Fill = 0;
    return !out->Failed;
}

bool AddRecord(OutputFile* out, const UserRecord& record) {
    out->Block[out->Fill++] = record;
    return out->Fill < BlockRecords || FlushOutput(out);
}

// The user file is read in blocks too; only whole records count.
UserRecord InputBlock[BlockRecords];

// The records a pass removes, as the user file held them, with their
// numbers there: kept only when someone is to hear of them before the swap.
std::vector<UserRecord> RemovedBytes;
std::vector<uint32_t> RemovedNumbers;

// A 64-bit sum, eight bytes a step with an FNV-style multiply: enough to
// tell the board's rewrite of a record from the bytes the purge copied, and
// cheap beside the copy itself.
uint64_t AddToSum(uint64_t sum, const void* bytes, unsigned count) {
    const unsigned char* p = (const unsigned char*)bytes;
    const uint64_t prime = 1099511628211ull;
    unsigned i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        sum = (sum ^ word) * prime;
        sum ^= sum >> 29;
    }
    for (; i < count; ++i) sum = (sum ^ p[i]) * prime;
    return sum;
}
const uint64_t EmptySum = 14695981039346656037ull;

// The sum of the first records of file, read again; false when fewer came,
// or a read failed (*failed then set).
bool SumRecords(int file, unsigned records, uint64_t* sum, bool* failed) {
    *sum = EmptySum;
    for (unsigned number = 0; number < records;) {
        unsigned want = records - number < BlockRecords ? records - number : BlockRecords;
        int got = ReadRecordBlock(file, InputBlock, want, uint16_t(number + 1));
        if (got < 0) *failed = true;
        if (got != int(want)) return false;
        *sum = AddToSum(*sum, InputBlock, want * RecordSize);
        number += want;
    }
    return true;
}

PurgeResult Outcome(PurgeOutcome outcome, int file, const std::string& name = "") {
    PurgeResult result;
    result.Outcome = outcome;
    result.Removed = 0;
    result.StoppedAt = 0;
    result.File = file;
    result.Reopened = false;
    result.Flushed = true;
    result.Name = name;
    return result;
}

// A new file at name, made there exclusively (a stale file or link of that
// name is removed first, as a name), with the owner and mode of file.
// The handle, or -1 with *outcome set: failed, or owner not kept.
int CreateBeside(int file, const std::string& name, PurgeOutcome failed, PurgeOutcome* outcome) {
    if (FileExists(name.c_str())) FileDelete(name.c_str());
    int handle = FileCreateExclusive(name.c_str());
    if (handle < 0) {
        *outcome = failed;
        return -1;
    }
    if (FileCopyOwnerAndMode(handle, file) != 0) {
        FileClose(handle);
        FileDelete(name.c_str());
        *outcome = PurgeCantKeepOwner;
        return -1;
    }
    return handle;
}

// Copies the open user file into a new file at dest, for file systems that
// refuse hard links: its records through the record layer's write, then
// the bytes after them. PurgeDone when every byte reached the disk.
PurgeOutcome CopyUserFile(int file, const std::string& dest) {
    PurgeOutcome outcome = PurgeDone;
    int out = CreateBeside(file, dest, PurgeCantMakeBackup, &outcome);
    if (out < 0) return outcome;
    int64_t length = FileLength(file);
    uint32_t records = length < 0 ? 0 : uint32_t(length / RecordSize);
    bool ok = length >= 0;
    bool readFailed = false;
    for (uint32_t number = 0; ok && number < records;) {
        unsigned want = records - number < BlockRecords ? records - number : BlockRecords;
        int got = FileReadAt(file, InputBlock, want * RecordSize, int64_t(number) * RecordSize);
        if (got < 0) readFailed = true;
        ok = got == int(want * RecordSize) && WriteNewRecords(out, number + 1, InputBlock, want);
        number += want;
    }
    if (ok) {
        char trailing[RecordSize];
        unsigned stray = unsigned(length % RecordSize);
        int got = FileReadAt(file, trailing, stray, int64_t(records) * RecordSize);
        if (got < 0) readFailed = true;
        ok = got == int(stray) && WriteTrailingBytes(out, records, std::string(trailing, stray));
    }
    ok = ok && !readFailed && FileLength(out) == FileLength(file) && FileSync(out) == 0;
    FileClose(out);
    if (!ok) FileDelete(dest.c_str());
    return ok ? PurgeDone : readFailed ? PurgeReadError : PurgeCantMakeBackup;
}

// Takes the lock on the whole user file and makes sure it is the file
// under openedPath, opening that one in its place when the name was given
// to another file. PurgeDone with the lock held on *file; otherwise no
// lock is held and *file is still open (the old one or the new one).
PurgeOutcome HoldUserFile(int* file, const std::string& openedPath, bool* reopened) {
    for (int tries = 0; tries < 3; ++tries) {
        if (FileLockRange(*file, 0, 0, LockWaitMillis) != 0) return PurgeFileInUse;
        // Locked first, then looked at: another purge may have swapped
        // while this one waited for the lock.
        if (HandleIsNamed(*file, openedPath.c_str())) return PurgeDone;
        FileUnlockRange(*file, 0, 0);
        FileNameCheck check = FollowFileName(file, openedPath.c_str());
        if (check == FileNameLost) return PurgeUserFileGone;
        if (check == FileReopened) *reopened = true;
    }
    return PurgeFileChanged;
}

bool IsUserFileName(const std::string& name, const std::string& userPath) {
    return ResolvedPath(name.c_str()) == userPath || SameFile(name.c_str(), userPath.c_str());
}

// A temporary that is a second name of the user file itself (a purge
// stopped between the backup's link and its swap) is no purge's output:
// it is removed as a name, which leaves the user file whole.
bool IsStaleLink(const std::string& temp, const std::string& userPath) {
    return SameFile(temp.c_str(), userPath.c_str());
}

bool EndsWith(const std::string& text, const char* ending) {
    size_t n = std::strlen(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

// True when the purge must not run on userPath: one of its helper names
// leads to the user file, or the user file is named like another file's
// purge in the making, which that file's next purge would remove.
bool NamesClash(const std::string& userPath, const PurgeNames& names) {
    for (const char* ending : {"$$$$.$$$", "$old.$$$", "$bak.$$$"})
        if (EndsWith(userPath, ending)) return true;
    // The backup name is only replaced as a name, which leaves a second
    // link to the user file whole; userPath is resolved, so a name that
    // leads to it resolves to it.
    if (ResolvedPath(names.Backup.c_str()) == userPath) return true;
    // A temporary that leads to the user file is only ever removed as a
    // name, so it is no clash (see IsStaleLink).
    return IsUserFileName(names.Old, userPath);
}

// The new user file's temporary goes last, so that the archive's
// temporaries without it always mean a purge that had swapped.
void RemoveTemporaries(const PurgeNames& names) {
    for (const std::string* name : {&names.BackupTemp, &names.OldTemp, &names.Temp})
        if (FileExists(name->c_str())) FileDelete(name->c_str());
}

// One pass of the purge over the locked user file, up to the swap: the
// three temporaries built and on disk, and the user file checked to hold
// the bytes copied. PurgeDone with the temporaries open in *kept and *removed;
// on any other outcome nothing of the pass is left. PurgeFileChanged when
// the user file changed or lost its name meanwhile. With keepRemoved the
// removed records are also kept in RemovedBytes and RemovedNumbers.
PurgeOutcome BuildTemporaries(int file, const std::string& openedPath, const std::string& userPath,
                              const PurgeNames& names, int* kept, int* removed, unsigned* count,
                              uint16_t* stoppedAt, bool keepRemoved) {
    int64_t length = FileLength(file);
    if (length < 0) return PurgeDiskFull;
    unsigned records = unsigned(length / RecordSize);
    PurgeOutcome outcome = PurgeDone;
    int temp = CreateBeside(file, names.Temp, PurgeCantCreateTemp, &outcome);
    if (temp < 0) return outcome;
    int old = CreateBeside(file, names.OldTemp, PurgeCantCreateOld, &outcome);
    if (old < 0) {
        FileClose(temp);
        RemoveTemporaries(names);
        return outcome;
    }
    StartOutput(&KeptRecords, temp);
    StartOutput(&RemovedRecords, old);

    uint64_t sum = EmptySum;
    *count = 0;
    RemovedBytes.clear();
    RemovedNumbers.clear();
    // Room for every record at once: growing by doubling would copy
    // megabytes and fault in fresh pages at each step. Untouched room
    // costs no memory.
    if (keepRemoved) {
        RemovedBytes.reserve(records);
        RemovedNumbers.reserve(records);
    }
    bool full = false, readFailed = false;
    unsigned number = 0;  // the last record taken from the user file
    while (!full && number < records) {
        unsigned want = records - number < BlockRecords ? records - number : BlockRecords;
        int got = ReadRecordBlock(file, InputBlock, want, uint16_t(number + 1));
        if (got < 0) readFailed = true;
        if (got <= 0) break;  // cut short meanwhile: the check below tells
        sum = AddToSum(sum, InputBlock, unsigned(got) * RecordSize);
        for (int i = 0; i < got; ++i) {
            UserRecord& record = InputBlock[i];
            ++number;
            bool goes = PurgeRemoves(record);
            if (goes && keepRemoved) {
                RemovedBytes.push_back(record);
                RemovedNumbers.push_back(number);
            }
            SetWord(record.Flags, 0);
            if (!AddRecord(goes ? &RemovedRecords : &KeptRecords, record)) {
                full = true;
                break;
            }
            if (goes) ++*count;
        }
    }
    if (!full) full = !FlushOutput(&KeptRecords) || !FlushOutput(&RemovedRecords);
    if (!full) full = FileSync(temp) != 0 || FileSync(old) != 0;
    if (full) {
        *stoppedAt = uint16_t(number);
        outcome = PurgeDiskFull;
    }
    if (readFailed) outcome = PurgeReadError;

    // The backup is the user file itself under a second name where the
    // file system allows, a copy elsewhere.
    if (outcome == PurgeDone) {
        if (FileExists(names.BackupTemp.c_str())) FileDelete(names.BackupTemp.c_str());
        int linked = FileLink(userPath.c_str(), names.BackupTemp.c_str());
        if (linked == -2) outcome = CopyUserFile(file, names.BackupTemp);
        if (linked == -1) outcome = PurgeCantMakeBackup;
        // The link was made by name: it must have reached this file.
        if (linked == 0 && !HandleIsNamed(file, names.BackupTemp.c_str()))
            outcome = PurgeFileChanged;
    }

    // What the board may have done meanwhile: rewritten a record (a board
    // that takes no lock), appended or cut the file, or replaced it.
    if (outcome == PurgeDone) {
        uint64_t again;
        bool same = FileLength(file) == length && number == records &&
                    SumRecords(file, records, &again, &readFailed) && again == sum &&
                    HandleIsNamed(file, openedPath.c_str()) &&
                    HandleIsNamed(file, userPath.c_str());
        // Another file's purge sharing these helper names must not have
        // taken them over.
        if (same)
            same = HandleIsNamed(temp, names.Temp.c_str()) &&
                   HandleIsNamed(old, names.OldTemp.c_str());
        if (!same) outcome = readFailed ? PurgeReadError : PurgeFileChanged;
    }
    if (outcome != PurgeDone) {
        FileClose(temp);
        FileClose(old);
        RemoveTemporaries(names);
        return outcome;
    }
    *kept = temp;
    *removed = old;
    return PurgeDone;
}

// Gives temp the name final, where the previous file of that name is
// replaced (a link there as a name). True when done.
bool PutInPlace(const std::string& temp, const std::string& final) {
    if (FileReplace(temp.c_str(), final.c_str()) != 0) return false;
    // A rename between two names of one file does nothing, as when a
    // failed swap left the backup a second link to the user file.
    if (FileExists(temp.c_str()) && SameFile(temp.c_str(), final.c_str())) FileDelete(temp.c_str());
    return true;
}

// True when the archive's temporaries hold what a purge stopped after its
// swap left: the new user file's temporary is gone (it goes only at the
// swap, and last when a purge gives up) and one of them is a plain file
// that is not the user file itself.
bool HasEarlierArchive(const PurgeNames& names, const std::string& userPath) {
    if (FileExists(names.Temp.c_str())) return false;  // stopped before its swap
    for (const std::string* temp : {&names.BackupTemp, &names.OldTemp})
        if (IsPlainFile(temp->c_str()) && !IsStaleLink(*temp, userPath)) return true;
    return false;
}

// A purge stopped after its swap (a crash, or a name that would not be
// taken) left the file before it and the callers it removed under the
// archive's temporary names and nowhere else: they take their names now,
// before anything removes what it finds there. False, with *unplaced the
// name not taken, when one cannot.
bool FinishEarlierArchive(const PurgeNames& names, const std::string& userPath,
                          const std::string** unplaced) {
    if (!HasEarlierArchive(names, userPath)) return true;
    const std::string* pairs[][2] = {{&names.BackupTemp, &names.Backup},
                                     {&names.OldTemp, &names.Old}};
    for (auto& pair : pairs) {
        const char* temp = pair[0]->c_str();
        // Only a file a purge made; anything else there is removed later.
        if (!IsPlainFile(temp) || IsStaleLink(*pair[0], userPath)) continue;
        if (!PutInPlace(*pair[0], *pair[1])) {
            *unplaced = pair[1];
            return false;
        }
    }
    return true;
}

}  // namespace

PurgeNames PurgeNamesFor(const std::string& userPath) {
    size_t slash = userPath.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = userPath.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    std::string stem =
        dot != std::string::npos && dot > nameStart ? userPath.substr(0, dot) : userPath;
    return PurgeNames{stem + "$$$$.$$$", stem + "$old.$$$", stem + "$bak.$$$", stem + ".old",
                      stem + ".bak"};
}

FinishResult FinishEarlierPurge(int file, const std::string& openedPath) {
    FinishResult result{FinishNothing, ""};
    const std::string userPath = ResolvedPath(openedPath.c_str());
    PurgeNames names = PurgeNamesFor(userPath);
    if (!HasEarlierArchive(names, userPath)) return result;
    if (FileLockRange(file, 0, 0, LockWaitMillis) != 0) {
        result.Outcome = FinishInUse;
        return result;
    }
    // Looked at again under the lock: a purge that held it has placed its
    // own pair by now, and one that swapped meanwhile gave the name to
    // another file, whose opener finishes what is left.
    const std::string* unplaced = nullptr;
    if (HandleIsNamed(file, openedPath.c_str()) && !NamesClash(userPath, names) &&
        HasEarlierArchive(names, userPath)) {
        result.Outcome = FinishEarlierArchive(names, userPath, &unplaced) ? FinishDone : FinishFailed;
        if (unplaced) result.Name = *unplaced;
        if (result.Outcome == FinishDone) SyncDirectoryOf(userPath.c_str());
    }
    FileUnlockRange(file, 0, 0);
    return result;
}

PurgeResult PurgeUserFile(int file, const std::string& openedPath, const WriteHooks* hooks) {
    bool listening = hooks && (hooks->Before || hooks->After);
    bool reopened = false;
    auto finish = [&](PurgeResult result) {
        result.Reopened = reopened;
        return result;
    };
    for (int tries = 1;; ++tries) {
        PurgeOutcome held = HoldUserFile(&file, openedPath, &reopened);
        if (held != PurgeDone) return finish(Outcome(held, file, openedPath));
        auto release = [&](PurgeResult result) {
            FileUnlockRange(file, 0, 0);
            return finish(result);
        };
        // Through a symbolic link the purge works on the file it leads to,
        // so the board's file is the one purged, not the link replaced.
        const std::string userPath = ResolvedPath(openedPath.c_str());
        PurgeNames names = PurgeNamesFor(userPath);
        if (NamesClash(userPath, names)) return release(Outcome(PurgeNameClash, file));
        if (FileLength(file) / RecordSize > MaxRecordNumber)
            return release(Outcome(PurgeTooManyRecords, file));
        const std::string* unplaced = nullptr;
        if (!FinishEarlierArchive(names, userPath, &unplaced))
            return release(Outcome(PurgeCantMakeBackup, file, *unplaced));
        // A final name that refuses to be replaced (a directory, an
        // immutable file) would only say so after the swap, with the new
        // user file in place and the pair half made.
        if (!NameCanBeReplaced(names.Old.c_str()))
            return release(Outcome(PurgeCantCreateOld, file, names.Old));
        if (!NameCanBeReplaced(names.Backup.c_str()))
            return release(Outcome(PurgeCantRemoveBackup, file, names.Backup));

        RemoveTemporaries(names);  // stale, from a purge stopped before its swap
        int temp = -1, old = -1;
        unsigned count = 0;
        uint16_t stoppedAt = 0;
        PurgeOutcome built =
            BuildTemporaries(file, openedPath, userPath, names, &temp, &old, &count, &stoppedAt, listening);
        if (built == PurgeFileChanged && tries < Tries) {
            FileUnlockRange(file, 0, 0);
            continue;
        }
        if (built != PurgeDone) {
            const std::string* name = built == PurgeCantCreateTemp  ? &names.Temp
                                      : built == PurgeCantCreateOld ? &names.Old
                                      : built == PurgeReadError     ? &userPath
                                                                    : &names.Backup;
            PurgeResult result = Outcome(built, file, *name);
            result.StoppedAt = stoppedAt;
            return release(result);
        }

        // The temporaries' names, the backup's link among them, reach the
        // disk before the swap: after a power loss the swap is never found
        // without them. A failed flush is said as the one after the swap is.
        bool flushedBefore = SyncDirectoryOf(userPath.c_str()) == 0;
        // Held from before the swap until the pair has its names, so that a
        // program opening the new user file meanwhile waits rather than
        // take this purge's archive for an earlier one's and finish it.
        FileLockRange(temp, 0, 0, 0);
        // Whoever listens hears of the removed records before the swap, and
        // of whether it happened.
        std::vector<SlotChange> changes;
        if (listening) {
            changes.reserve(RemovedBytes.size());
            for (size_t i = 0; i < RemovedBytes.size(); ++i)
                changes.push_back(SlotChange{SlotRemoved, RemovedNumbers[i], &RemovedBytes[i], nullptr});
        }
        unsigned told = unsigned(changes.size());
        if (listening && hooks->Before && told) hooks->Before(hooks->Context, changes.data(), told);
        bool swapped = FileReplace(names.Temp.c_str(), userPath.c_str()) == 0;
        if (listening && hooks->After && told) hooks->After(hooks->Context, changes.data(), told, swapped);
        // The copies were for the hooks alone: the editor runs on after a
        // purge and should not keep megabytes of removed records.
        std::vector<SlotChange>().swap(changes);
        std::vector<UserRecord>().swap(RemovedBytes);
        std::vector<uint32_t>().swap(RemovedNumbers);
        if (!swapped) {
            FileClose(temp);
            FileClose(old);
            RemoveTemporaries(names);
            return release(Outcome(PurgeCantReplace, file, userPath));
        }
        FileClose(old);
        // The new user file is in place: now the pair may be replaced. When
        // the backup cannot take its name the old-records file keeps its
        // temporary one too, so the previous pair stays whole.
        if (!PutInPlace(names.BackupTemp, names.Backup))
            unplaced = &names.Backup;
        else if (!PutInPlace(names.OldTemp, names.Old))
            unplaced = &names.Old;
        // The swap has happened either way; a failed flush only means it may
        // not survive a crash, which the operator must be told.
        bool flushed = SyncDirectoryOf(userPath.c_str()) == 0 && flushedBefore;

        FileClose(temp);
        FileClose(file);  // the lock goes with it
        PurgeResult result = Outcome(flushed ? PurgeDone : PurgeNotFlushed, -1, userPath);
        result.Flushed = flushed;
        if (unplaced) {
            result.Outcome = PurgeArchiveNotPlaced;
            result.Name = *unplaced;
        }
        result.Removed = count;
        result.File = FileOpen(userPath.c_str(), OpenReadWrite);
        if (result.File < 0) {
            result.Outcome = PurgeCantReopen;
            result.Name = userPath;
        }
        return finish(result);
    }
}
