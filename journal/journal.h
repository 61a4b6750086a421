// The change journal: an SQLite database in WAL mode beside the user file
// (user.bbs gives user.jnl; SYSOP_JOURNAL names another path, or "off")
// that keeps every change either program writes to the user file: one
// entry per field whose bytes change, one per record appended or purged
// (a purged one with its 180 bytes), with who, when, which program and
// command. It listens to the record layer's write hooks: the entries are
// committed in Before, so every change that reaches the file has its
// entry, and marked failed in After when the write failed. When the
// journal cannot be written the write goes on all the same and the run
// says so. Reading the entries is journal/history.h's, undo
// journal/undo.h's. Why the writes are made as they are (entries in
// batches, the log folded back outside a run's commit, the pages' size)
// is told in journal.cpp and schema.cpp, beside each choice.
#ifndef SYSOP_JOURNAL_JOURNAL_H
#define SYSOP_JOURNAL_JOURNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "userfile/walk.h"
#include "userfile/write.h"

struct sqlite3;
struct sqlite3_stmt;

enum JournalState {
    JournalOff,      // SYSOP_JOURNAL=off, or nothing attached
    JournalWaiting,  // not opened yet: made or opened at the first write
    JournalOpen,
    JournalNotOne,   // the file at the journal's name is no journal: never written
};

// The entries of one slot's change committed ahead of its write (see
// JournalExpect).
struct JournalExpected {
    uint32_t Number;
    uint64_t Hash;     // of the change: its kind, bytes before and after, undo tags
    int64_t FirstId;   // its entries, one after another
    unsigned Count;
    bool Seen;         // a write came with exactly this change
};

// What the entries of a coming write undo (see JournalTagUndo).
struct JournalUndoTag {
    uint32_t Number;  // 0: whatever number the write gives (an append)
    int Field;       // index in RecordFields; -1 for a whole record
    int64_t Undoes;  // the entry undone
};

struct Journal {
    JournalState State = JournalOff;
    std::string Path;      // the journal's file; empty when off
    std::string UserPath;  // the user file as named, which writes check still leads to the file open;
                           // a new journal takes its owner, group and mode
    const char* Program = "";
    std::string Who;       // the login name the entries are made under
    std::string Problem;   // why the last change could not be journaled: "is not a journal", ...
    sqlite3* Db = nullptr;
    sqlite3_stmt* InsertRun = nullptr;
    // The inserts of one entry and of a batch, for each shape of entry
    // (see journal.cpp).
    sqlite3_stmt* InsertOne[4] = {};
    sqlite3_stmt* InsertBatch[4] = {};
    sqlite3_stmt* LastEntryId = nullptr;
    sqlite3_stmt* MarkFailed = nullptr;
    int64_t NextId = 0;          // the id the next entry takes, inside a transaction
    int64_t LogBytes = 0;        // what the log holds that is not in the database yet
    int64_t PageBytes = 0;       // the size of the database's pages
    int LogFile = -1;            // the log, opened to start its writing to the disk
    unsigned Batches = 0;        // batch inserts since then

    // The run in progress: the entries of one command.
    const char* Action = nullptr;  // nullptr between runs
    int64_t RunTime = 0;           // UTC seconds of its start
    int64_t Run = 0;               // its number, once its first entry is in
    bool RunMissed = false;        // a change of the run reached the file without its entry
    bool Staging = false;          // inside JournalExpect's transaction
    bool StagingMadeRun = false;   // which put the run's row in
    size_t StagedFrom = 0;         // the first of Expected that this transaction stages
    std::vector<int64_t> WriteIds;  // the entries of the write in progress
    std::vector<JournalExpected> Expected;
    size_t ExpectedNext = 0;       // where the next write's staged change most likely is
    std::vector<JournalUndoTag> UndoTags;  // sorted by number before each use
    bool TagsSorted = true;
};

// Where the journal of the user file at userPath lies: SYSOP_JOURNAL when
// set (empty for "off"), else the user file's name, links resolved, with
// its extension replaced by ".jnl".
std::string JournalPathFor(const std::string& userPath);

// Attaches journal to the user file at userPath, for
// program ("sysop", "sysop-users"). Finds the journal's path and whether
// the file there is a journal (JournalNotOne with Problem set when it is
// not); makes and writes nothing yet.
void JournalAttach(Journal* journal, const std::string& userPath, const char* program);

// Folds a large log back (JournalTidy) and closes the journal's database;
// the journal is off afterwards.
void JournalDetach(Journal* journal);

// The journal's file name without its folder, for messages: "user.jnl".
std::string JournalName(const Journal& journal);

// Opens a journal that exists, for reading (history) or also writing
// (undo), without making one. False, with Problem set, when the journal is
// off, missing ("does not exist"), not a journal or cannot be opened.
bool JournalOpenExisting(Journal* journal, bool forWriting);

// Starts the entries of one command, done as action: "edit", "new",
// "mark old", "set", "sweep", "list", "purge", "unpurge", "undo". Every
// entry until JournalEndRun shares one run number.
void JournalBeginRun(Journal* journal, const char* action);

// The hooks to give the record layer's writes of the run. Their context is
// journal, which must outlive the writes.
WriteHooks JournalHooks(Journal* journal);

// Ends the run. True when every change written during it has its entry,
// or the journal is off; false when some change is not journaled
// (Problem says why).
bool JournalEndRun(Journal* journal);

// For a command that writes many separate runs of records (mark old, an
// undo of many records): stages the entries of writes about to be made,
// all in one transaction that JournalCommitExpected commits, so the
// command commits once instead of once per write. A later write whose
// entries are exactly staged ones commits nothing more; one that differs
// (a record the board rewrote meanwhile) commits its own before its bytes
// go out. Staged entries no write came with are marked failed at
// JournalEndRun. Call between JournalBeginRun and the first write; a run
// may stage and commit again after writes, each time for writes still to
// come.
void JournalExpect(Journal* journal, const SlotChange* changes, unsigned count);
void JournalCommitExpected(Journal* journal);

// Tells the run's coming writes that the entry of field (an index in
// RecordFields, or -1 for a whole record) of record number undoes the
// entry undoes: the undo entry keeps its number, so that undoing twice is
// told, and an undo can itself be undone.
void JournalTagUndo(Journal* journal, uint32_t number, int field, int64_t undoes);
// Forgets every tag.
void JournalClearUndoTags(Journal* journal);

// Folds the journal's log back into the database once it has grown past a
// few megabytes; a no-op otherwise, or when the journal is not open for
// writing. The commits of a run never do this themselves, so a purge's
// megabytes are not copied twice while the sysop waits: the editor calls
// it each second it waits for a key, and JournalDetach calls it too.
void JournalTidy(Journal* journal);

// Mark old over the whole file (userfile/markold.h's MarkOldCallers) with
// its entries staged ahead: one commit for the run, not one per write.
WalkResult JournalMarkOldCallers(Journal* journal, int file, const char* name, uint16_t start, uint16_t days,
                                 const WalkHooks& hooks);

#endif
