// purge and unpurge. The purge is the record layer's, with its files and
// crash safety; unpurge takes records of the old-records file back to the
// end of the user file through the record layer's board-safe append.
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "cli/output.h"
#include "cli/users.h"
#include "journal/history.h"
#include "journal/journal.h"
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
SaveResult AppendFollowing(int* file, const std::string& path, const UserRecord& record, int64_t* stray,
                           const WriteHooks* hooks) {
    *stray = FileLength(*file) % RecordSize;
    SaveResult result = AppendRecordTo(*file, path.c_str(), record, hooks);
    for (int tries = 0; result.Outcome == SaveReplaced && tries < 2; ++tries) {
        if (FollowFileName(file, path.c_str()) == FileNameLost) break;
        *stray = FileLength(*file) % RecordSize;
        result = AppendRecordTo(*file, path.c_str(), record, hooks);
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
        if (!AnsweredYes("Purge " + marked + " from " + options.Path + "?")) {
            FileClose(file);
            return Refuse(options.Path, "not purged");
        }
    }
    Journal journal;
    BeginJournal(&journal, options.Path, "purge");
    WriteHooks hooks = JournalHooks(&journal);
    PurgeResult result = PurgeUserFile(file, options.Path, &hooks);
    EndJournal(&journal, options.Path);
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

namespace {

// A caller to put back: from the old-records file, or from a purge's
// entry in the journal (Entry set), which the append then undoes.
struct Candidate {
    UserRecord Record;      // flags cleared
    unsigned long Number;   // in the old-records file, or the number it had
    int64_t Entry;          // the purge's entry in the journal, 0 for none
    std::string Source;     // for the messages
    bool FromOld;           // read from the old-records file
};

// A record's bytes with its flags cleared, as unpurge puts it back: the
// same caller whether it comes from the old-records file or the journal.
std::string Unflagged(const UserRecord& r) {
    UserRecord copy = r;
    SetWord(copy.Flags, 0);
    return std::string((const char*)&copy, RecordSize);
}

}  // namespace

int UnpurgeCommand(const UsersOptions& options) {
    // Opened first: callers a purge stopped after its swap left under the
    // old-records file's temporary name are in it by the time it is read.
    int file = OpenForWriting(options.Path);
    if (file < 0) return ExitProblems;
    Journal journal;
    BeginJournal(&journal, options.Path, "unpurge");
    auto refuse = [&](const std::string& path, const std::string& message) {
        JournalDetach(&journal);
        FileClose(file);
        return Refuse(path, message);
    };
    // Purged records that are not back yet, from every purge the journal saw.
    std::vector<JournalEntry> removed;
    if (JournalOpenExisting(&journal, true) && !ReadRemovedRecords(&journal, &removed))
        return refuse(JournalName(journal), journal.Problem);
    for (size_t i = removed.size(); i-- > 0;) {
        bool undone;
        if (!IsUndone(&journal, removed[i].Id, &undone)) return refuse(JournalName(journal), journal.Problem);
        if (undone) removed.erase(removed.begin() + long(i));
    }
    bool fromJournal = options.From.empty() && !removed.empty();
    // Newest first, so a caller purged twice is found at the latest purge.
    std::unordered_map<std::string, int64_t> removedEntry;
    for (const JournalEntry& e : removed) removedEntry.emplace(Unflagged(e.Bytes), e.Id);

    std::string from = options.From.empty() ? PurgeNamesFor(ResolvedPath(options.Path.c_str())).Old : options.From;
    std::vector<Candidate> chosen;
    unsigned long oldCount = 0;
    if (!fromJournal || !options.Records.empty() || FileExists(from.c_str())) {
        RecordScan old;
        if (!BeginScan(&old, from)) {
            JournalDetach(&journal);
            FileClose(file);
            return ExitProblems;
        }
        while (const UserRecord* r = NextRecord(&old)) {
            bool wanted = !options.Name.empty() && NameMatches(options.Name.c_str(), r->Name, sizeof r->Name);
            for (unsigned n : options.Records) wanted = wanted || n == old.Number;
            if (!wanted) continue;
            Candidate c{*r, old.Number, 0, "record " + std::to_string(old.Number) + " of " + from, true};
            SetWord(c.Record.Flags, 0);
            // The same caller in the journal: put back, its purge's entry is undone.
            auto same = removedEntry.find(Unflagged(c.Record));
            if (same != removedEntry.end()) c.Entry = same->second;
            chosen.push_back(c);
        }
        oldCount = old.Number;
        bool readFailed = old.ReadFailed;
        EndScan(&old);
        if (readFailed) return refuse(from, "read error; nothing added");
        for (unsigned n : options.Records)
            if (n == 0 || n > oldCount)
                return refuse(from, "has no record " + std::to_string(n) + " (it holds " + std::to_string(oldCount) + ")");
    }
    if (fromJournal && !options.Name.empty()) {
        std::unordered_set<std::string> taken;
        for (const Candidate& c : chosen) taken.insert(Unflagged(c.Record));
        for (const JournalEntry& e : removed) {
            if (!NameMatches(options.Name.c_str(), e.Bytes.Name, sizeof e.Bytes.Name)) continue;
            if (!taken.insert(Unflagged(e.Bytes)).second) continue;
            Candidate c{e.Bytes, e.Record, e.Id,
                        "purged record " + std::to_string(e.Record) + " (journal entry " + std::to_string(e.Id) +
                            ", " + e.Time + ")",
                        false};
            SetWord(c.Record.Flags, 0);
            chosen.push_back(c);
        }
    }
    if (chosen.empty())
        return refuse(fromJournal ? options.Path : from,
                      std::string(fromJournal ? "no purged record's" : "no record's") + " name matches \"" +
                          options.Name + "\"");

    if (!options.AllowDuplicate) {
        int duplicates = 0;
        for (size_t i = 0; i < chosen.size(); ++i) {
            const Candidate& c = chosen[i];
            if (uint16_t held = FirstWithName(file, c.Record.Name, sizeof c.Record.Name, 0)) {
                Complain(options.Path, held,
                         "holds the name of " + c.Source + " already (--allow-duplicate to add it all the same)");
                ++duplicates;
                continue;
            }
            // Two chosen records of one name would be a duplicate too once both are in.
            for (size_t j = 0; j < i; ++j)
                if (SameName(chosen[j].Record.Name, c.Record.Name, sizeof c.Record.Name)) {
                    if (c.FromOld && chosen[j].FromOld)
                        Complain(from, c.Number,
                                 "has the name of record " + std::to_string(chosen[j].Number) +
                                     ", chosen too (--allow-duplicate to add both)");
                    else
                        Refuse(c.Source, "has the name of " + chosen[j].Source +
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
    WriteHooks hooks = JournalHooks(&journal);
    for (const Candidate& c : chosen) {
        JournalClearUndoTags(&journal);
        if (c.Entry) JournalTagUndo(&journal, 0, -1, c.Entry);
        int64_t stray;
        SaveResult result = AppendFollowing(&file, options.Path, c.Record, &stray, &hooks);
        if (result.Outcome != SaveAppended) {
            Refuse(options.Path, std::string(result.Outcome == SaveLocked     ? "the end of the file is locked by another"
                                             : result.Outcome == SaveFileFull ? "holds 65535 records"
                                             : result.Outcome == SaveReplaced
                                                 ? "was replaced by another file that cannot be opened, or again and again"
                                                 : "could not write") +
                                     "; " + c.Source + " and those after it not added");
            code = ExitProblems;
            break;
        }
        OutString(c.Source + " is now record " + std::to_string(result.Number) + ": ");
        OutText(c.Record.Name, sizeof c.Record.Name, '?', 40);
        OutChar('\n');
        // The append writes over bytes that form no whole record, as the
        // board would; they are gone, which the sysop must hear of.
        if (stray > 0)
            Warn(options.Path, "it ended in " + std::to_string(stray) +
                                   " bytes that formed no whole record; record " + std::to_string(result.Number) +
                                   " was written over them");
    }
    EndJournal(&journal, options.Path);
    if (FileSync(file) != 0 && code == ExitDone) code = Refuse(options.Path, "could not be flushed to the disk");
    FileClose(file);
    return FinishOutput(code);
}
