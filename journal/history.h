// Reading the journal: its entries by record, name, run or date, newest
// first, and the record numbers across purges. A purge moves every caller
// after a removed one up, and its entries say which numbers it removed,
// so an entry's record number is carried to the caller's number now, and
// the caller who is record N now is followed back to the numbers it had.
// A record a purge removed and an undo or unpurge put back (an entry that
// undoes the purge's entry) is followed to its new number.
#ifndef SYSOP_JOURNAL_HISTORY_H
#define SYSOP_JOURNAL_HISTORY_H

#include <cstdint>
#include <string>
#include <vector>

#include "journal/entryform.h"
#include "journal/journal.h"

struct JournalEntry {
    int64_t Id = 0;
    int64_t Run = 0;
    std::string Time;     // UTC, "2026-12-24T20:15:00Z"
    std::string Who, Program, Action;
    uint32_t Record = 0;  // the record's number when the entry was made
    std::string Name;     // the caller's name then, UTF-8
    int Field = -1;       // index in RecordFields; -1 for a whole record
    FormValue Old, New;
    bool Removed = false; // a record a purge removed; Bytes holds it
    UserRecord Bytes;
    bool Failed = false;  // its write failed
    int64_t Undoes = 0;
};

struct HistoryFilter {
    uint32_t Record = 0;      // the caller who is record N now; 0 for any
    std::string NamePattern;  // find's pattern, as code page 437 bytes; "" for any
    int64_t Run = 0;          // 0 for any
    std::string Since;        // entries on or after this UTC date, "YYYY-MM-DD"; "" for any
};

// The entries that reached the file and pass filter, newest first, into
// *entries. False, with the journal's Problem set, when it cannot be read.
bool ReadHistory(Journal* journal, const HistoryFilter& filter, std::vector<JournalEntry>* entries);

// The entry id, failed or not; *found false when there is none.
bool ReadEntry(Journal* journal, int64_t id, JournalEntry* entry, bool* found);

// Every record a purge removed that the journal keeps, newest first.
bool ReadRemovedRecords(Journal* journal, std::vector<JournalEntry>* entries);

// The ids of run's entries that reached the file, oldest first.
bool ReadRunIds(Journal* journal, int64_t run, std::vector<int64_t>* ids);

// True when an undo of the entry id is in force: an entry undid it that
// has not itself been undone. Sets *undone.
bool IsUndone(Journal* journal, int64_t id, bool* undone);

// The purges the journal knows, for carrying numbers across them.
struct PurgeStep {
    int64_t FirstId, LastId;         // its entries
    std::vector<uint32_t> Removed;   // the numbers it removed, ascending
    std::vector<int64_t> EntryIds;   // the entry of each
};
struct RestoreStep {
    int64_t PurgeEntry;  // the purge's entry undone
    int64_t Id;          // the entry that put the record back
    uint32_t Number;     // where it went
};
struct PurgeMap {
    std::vector<PurgeStep> Purges;     // oldest first
    std::vector<RestoreStep> Restores;
};

bool LoadPurgeMap(Journal* journal, PurgeMap* map);

// The number now of the caller an entry made as id named record number
// (removed: the entry of its purge); 0 when a later purge removed it and
// nothing put it back.
uint32_t NumberNow(const PurgeMap& map, int64_t id, uint32_t number, bool removed);

// Removes the runs begun before the UTC date "YYYY-MM-DD" with their
// entries, and gives back the room. *count says how many entries went
// (with dryRun, how many would). False with Problem set on a failure.
bool PruneJournal(Journal* journal, const std::string& date, bool dryRun, long* count);

#endif
