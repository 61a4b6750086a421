// undo: journal entries undone in the user file, through the journal's
// undo (journal/undo.h), each said on its own line; a conflict, an entry
// undone already and every other refusal go to standard error and make
// the exit status 1, while the rest goes on.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/users.h"
#include "journal/history.h"
#include "journal/journal.h"
#include "journal/undo.h"
#include "system/files.h"

namespace {

std::string Entry(const UndoResult& r) { return "entry " + std::to_string(r.Id); }

// The outcome as the shell reads it; true when done.
bool Say(const UndoResult& r, const std::string& path) {
    std::string recd = "Recd #" + std::to_string(r.Number);
    switch (r.Outcome) {
    case UndoDone:
        // The line is begun here and finished by whichever Kind matches, so entry 12 may read
        // "entry 12 undone: Recd #3 NAME marked deleted".
        OutString(Entry(r) + " undone: ");
        if (r.Kind == UndoFieldBack) OutString(recd + " " + r.Field + " is " + r.Value + " again\n");
        if (r.Kind == UndoMarked) OutString(recd + " " + r.Name + " marked deleted\n");
        if (r.Kind == UndoRecordBack) OutString(r.Name + " is back as " + recd + "\n");
        return true;
    case UndoConflict:
        // Standard output is buffered apart from stderr; flushing first keeps the conflict after
        // the lines already said.
        OutFlush();
        std::fprintf(stderr, "conflict: %s %s is %s, not %s\n", recd.c_str(), r.Field.c_str(), r.Present.c_str(),
                     r.Expected.c_str());
        return false;
    case UndoAlready: Refuse(Entry(r), "already undone"); return false;
    case UndoNoEntry: Refuse(Entry(r), "no such entry"); return false;
    case UndoNotWritten: Refuse(Entry(r), "its change never reached the file; nothing to undo"); return false;
    case UndoGone: Refuse(Entry(r), "its caller is no longer in " + path + "; not undone"); return false;
    case UndoLocked: Refuse(Entry(r), recd + " is locked by another; not undone"); return false;
    case UndoFull: Refuse(Entry(r), path + " holds 65535 records; not undone"); return false;
    case UndoFailed: Refuse(Entry(r), "read or write error; not undone"); return false;
    }
    // Reached only by an outcome outside the cases above, which then counts as not done.
    return false;
}

}  // namespace

int UndoCommand(const UsersOptions& options) {
    int file = OpenForWriting(options.Path);
    if (file < 0) return ExitProblems;
    Journal journal;
    JournalAttach(&journal, options.Path, "sysop-users");
    // The message is built before the call, so it can still read the journal's name and problem
    // before the detach here.
    auto refuse = [&](const std::string& message) {
        JournalDetach(&journal);
        FileClose(file);
        return Refuse(options.Path, message);
    };
    if (!JournalOpenExisting(&journal, true)) return refuse("no journal: " + JournalName(journal) + " " + journal.Problem);
    std::vector<int64_t> ids = options.Ids;
    if (options.Run) {
        if (!ReadRunIds(&journal, options.Run, &ids)) return refuse(journal.Problem);
        if (ids.empty()) return refuse("the journal has no entries of run " + std::to_string(options.Run));
    }
    std::vector<UndoResult> results;
    bool journaled;
    // False refuses the command as a whole; a refusal of a single entry comes back in results
    // instead.
    if (!UndoEntries(&journal, file, ids, &results, &journaled)) return refuse(JournalName(journal) + " " + journal.Problem);
    int code = ExitDone;
    // No early exit: with the second of three entries in conflict, the third is still reported and
    // the status is 1.
    for (const UndoResult& r : results)
        if (!Say(r, options.Path)) code = ExitProblems;
    if (!journaled) WarnNotJournaled(journal, options.Path);
    JournalDetach(&journal);
    // FileSync stands first in the condition so that it runs even after a refused entry, since
    // other entries may have been written.
    if (FileSync(file) != 0 && code == ExitDone) code = Refuse(options.Path, "could not be flushed to the disk");
    FileClose(file);
    return FinishOutput(code);
}
