// Undoing journal entries, from the shell or the form, through the record
// layer's write path and journaled as "undo" (so an undo can be undone).
// A field's entry is undone only while the caller's record still holds
// the entry's new value, judged under the record's lock: the caller is the
// record the entry's number maps to now (journal/history.h), still holding
// the entry's name. A purge's entry puts the record back at the end of
// the file from its copy in the journal; an entry of a record appended
// ("new", "unpurge", or a purged record put back) marks that record
// deleted while it still holds that caller.
#ifndef SYSOP_JOURNAL_UNDO_H
#define SYSOP_JOURNAL_UNDO_H

#include <cstdint>
#include <string>
#include <vector>

#include "journal/journal.h"

enum UndoOutcome {
    UndoDone,        // written; Number is the record (a purged one's new number)
    UndoConflict,    // the record holds Present, not Expected, in Field: left as it is
    UndoAlready,     // the entry is undone already
    UndoNoEntry,     // the journal has no such entry
    UndoNotWritten,  // the entry's own write failed: nothing to undo
    UndoGone,        // its caller was purged since, or its record is past the end of the file
    UndoLocked,      // another held the record, or the end of the file, locked all the wait
    UndoFull,        // a purged record to put back, and the file holds 65535
    UndoFailed,      // a read or write of the user file failed, or its name leads to another file now
};

enum UndoKind {
    UndoFieldBack,   // a field's old value written back
    UndoRecordBack,  // a purged record put back at the end
    UndoMarked,      // an appended record marked deleted
};

struct UndoResult {
    int64_t Id = 0;
    UndoOutcome Outcome = UndoFailed;
    UndoKind Kind = UndoFieldBack;
    uint32_t Number = 0;
    std::string Field;     // the field's name: the one written back, or in a conflict
    std::string Value;     // the value written back, as text ("***" for a password)
    std::string Present;   // a conflict's values, as text ("***" for a password)
    std::string Expected;
    std::string Name;      // the caller's name, UTF-8
};

// Undoes the entries ids (in any order) in the user file open as file, as
// one run of the journal. One result per id, in the order given. False,
// with the journal's Problem set, when the journal cannot be read; then
// nothing is written. *journaled is false when some change written is not
// journaled.
bool UndoEntries(Journal* journal, int file, const std::vector<int64_t>& ids, std::vector<UndoResult>* results,
                 bool* journaled);

#endif
