// purge and unpurge. The purge is the record layer's, with its files and
// crash safety; unpurge takes records of the old-records file back to the
// end of the user file through the record layer's board-safe append.
#include <cstdio>
#include <cstring>

#include "cli/output.h"
#include "cli/users.h"
#include "system/environment.h"
#include "system/files.h"
#include "userfile/boardsafe.h"
#include "userfile/record.h"
#include "userfile/survey.h"
#include "userfile/find.h"
#include "userfile/purge.h"
#include "userfile/write.h"

namespace {

const char* PurgeFailure(PurgeOutcome outcome) {
    switch (outcome) {
    case PurgeDone: return "";
    case PurgeNotFlushed: return "purged, but the folder could not be flushed to the disk";
    case PurgeNameClash: return "refused: a helper file's name leads to the user file";
    case PurgeTooManyRecords: return "refused: more than 65535 records";
    case PurgeFileInUse: return "in use: another holds a lock on it; nothing done";
    case PurgeUserFileGone: return "no user file opens under this name; nothing done";
    case PurgeCantCreateTemp: return "cannot create the temporary file; nothing done";
    case PurgeCantCreateOld: return "cannot make the old-records file; nothing done";
    case PurgeCantKeepOwner: return "a new file cannot have the user file's owner; nothing done";
    case PurgeDiskFull: return "disk full; the user file is as it was";
    case PurgeReadError: return "read error; nothing done";
    case PurgeCantRemoveBackup: return "cannot replace the backup; nothing done";
    case PurgeCantMakeBackup: return "cannot make the backup; nothing done";
    case PurgeFileChanged: return "the user file kept changing during the purge; nothing done";
    case PurgeCantReplace: return "cannot replace the user file; nothing done";
    case PurgeArchiveNotPlaced: return "purged, but this file kept its previous content; the new one is under its temporary name";
    case PurgeCantReopen: return "purged, but the new user file cannot be opened";
    }
    return "failed";
}

// Appends record to the file under path. When another program's purge
// swapped a new file in under the name while the append waited for its
// lock, the file now under the name is opened in place of *file and the
// record appended to it. *stray: the bytes after the last whole record of
// the file appended to, just before, which the append wrote over.
SaveResult AppendFollowing(int* file, const std::string& path, const UserRecord& record, int64_t* stray) {
    *stray = FileLength(*file) % RecordSize;
    SaveResult result = AppendRecordTo(*file, path.c_str(), record);
    for (int tries = 0; result.Outcome == SaveReplaced && tries < 2; ++tries) {
        if (FollowFileName(file, path.c_str()) == FileNameLost) break;
        *stray = FileLength(*file) % RecordSize;
        result = AppendRecordTo(*file, path.c_str(), record);
    }
    return result;
}

}  // namespace

int PurgeCommand(const UsersOptions& options) {
    bool finished;
    int file = OpenForWriting(options.Path, &finished);
    if (file < 0) return ExitProblems;
    int count = CountPurgeable(file);
    if (count < 0) {
        FileClose(file);
        return Refuse(options.Path, "read error; nothing done");
    }
    // A purge of nothing would still empty the old-records file, the only
    // way back for the callers the last purge removed.
    if (count == 0) {
        FileClose(file);
        OutString(finished ? "no marked records to purge\n" : "no marked records to purge; nothing done\n");
        return FinishOutput(ExitDone);
    }
    if (!options.Yes) {
        if (!InputIsTerminal())
            return Refuse(options.Path, "purge asks first; with no terminal, give --yes");
        std::string marked = CountOf((unsigned long)count, "marked record", "marked records");
        std::fprintf(stderr, "Purge %s from %s? [y/N] ", marked.c_str(), options.Path.c_str());
        std::fflush(stderr);
        std::string answer;
        if (!ReadInputLine(&answer) || (answer != "y" && answer != "Y" && answer != "yes")) {
            FileClose(file);
            return Refuse(options.Path, "not purged");
        }
    }
    PurgeResult result = PurgeUserFile(file, options.Path);
    FileClose(result.File);
    if (result.Outcome != PurgeDone) {
        std::string name = result.Name.empty() ? options.Path : result.Name;
        return Refuse(name, PurgeFailure(result.Outcome));
    }
    PurgeNames names = PurgeNamesFor(ResolvedPath(options.Path.c_str()));
    OutString("purged " + CountOf(result.Removed, "record", "records") + " into " + names.Old + "; the file as it was is " +
              names.Backup + "\n");
    return FinishOutput(ExitDone);
}

int UnpurgeCommand(const UsersOptions& options) {
    // Opened first: callers a purge stopped after its swap left under the
    // old-records file's temporary name are in it by the time it is read.
    int file = OpenForWriting(options.Path);
    if (file < 0) return ExitProblems;
    auto refuse = [&](const std::string& path, const std::string& message) {
        FileClose(file);
        return Refuse(path, message);
    };
    std::string from = options.From.empty() ? PurgeNamesFor(ResolvedPath(options.Path.c_str())).Old : options.From;
    std::vector<UserRecord> chosen;
    std::vector<unsigned long> numbers;
    RecordScan old;
    if (!BeginScan(&old, from)) {
        FileClose(file);
        return ExitProblems;
    }
    while (const UserRecord* r = NextRecord(&old)) {
        bool wanted = !options.Name.empty() && NameMatches(options.Name.c_str(), r->Name, sizeof r->Name);
        for (unsigned n : options.Records) wanted = wanted || n == old.Number;
        if (!wanted) continue;
        chosen.push_back(*r);
        SetWord(chosen.back().Flags, 0);
        numbers.push_back(old.Number);
    }
    unsigned long oldCount = old.Number;
    bool readFailed = old.ReadFailed;
    EndScan(&old);
    if (readFailed) return refuse(from, "read error; nothing added");
    for (unsigned n : options.Records)
        if (n == 0 || n > oldCount)
            return refuse(from, "has no record " + std::to_string(n) + " (it holds " + std::to_string(oldCount) + ")");
    if (chosen.empty()) return refuse(from, "no record's name matches \"" + options.Name + "\"");

    if (!options.AllowDuplicate) {
        int duplicates = 0;
        for (size_t i = 0; i < chosen.size(); ++i) {
            if (uint16_t held = FirstWithName(file, chosen[i].Name, sizeof chosen[i].Name, 0)) {
                Complain(options.Path, held,
                         "holds the name of record " + std::to_string(numbers[i]) + " of " + from +
                             " already (--allow-duplicate to add it all the same)");
                ++duplicates;
                continue;
            }
            // Two chosen records of one name would be a duplicate too once both are in.
            for (size_t j = 0; j < i; ++j)
                if (SameName(chosen[j].Name, chosen[i].Name, sizeof chosen[i].Name)) {
                    Complain(from, numbers[i],
                             "has the name of record " + std::to_string(numbers[j]) +
                                 ", chosen too (--allow-duplicate to add both)");
                    ++duplicates;
                    break;
                }
        }
        if (duplicates) return refuse(options.Path, "nothing added");
    }
    if (CountRecords(file) + chosen.size() > MaxRecordNumber)
        return refuse(options.Path, "would pass record 65535; nothing added");
    int code = ExitDone;
    for (size_t i = 0; i < chosen.size(); ++i) {
        int64_t stray;
        SaveResult result = AppendFollowing(&file, options.Path, chosen[i], &stray);
        if (result.Outcome != SaveAppended) {
            Refuse(options.Path, std::string(result.Outcome == SaveLocked     ? "the end of the file is locked by another"
                                             : result.Outcome == SaveFileFull ? "holds 65535 records"
                                             : result.Outcome == SaveReplaced
                                                 ? "was replaced by another file that cannot be opened, or again and again"
                                                 : "could not write") +
                                     "; record " + std::to_string(numbers[i]) + " of " + from + " and those after it not added");
            code = ExitProblems;
            break;
        }
        OutString("record " + std::to_string(numbers[i]) + " of " + from + " is now record " +
                  std::to_string(result.Number) + ": ");
        OutText(chosen[i].Name, sizeof chosen[i].Name, '?', 40);
        OutChar('\n');
        // The append writes over bytes that form no whole record, as the
        // board would; they are gone, which the sysop must hear of.
        if (stray > 0)
            Warn(options.Path, "it ended in " + std::to_string(stray) +
                                   " bytes that formed no whole record; record " + std::to_string(result.Number) +
                                   " was written over them");
    }
    if (FileSync(file) != 0 && code == ExitDone) code = Refuse(options.Path, "could not be flushed to the disk");
    FileClose(file);
    return FinishOutput(code);
}
