// Making, opening and writing the journal. Each write's entries go in
// under the write's lock in one transaction, committed (and, with
// synchronous=FULL, flushed) before Before returns; any failure of SQLite
// leaves the user file's write to go on and the run marked as missing
// entries. The schema is in journal/schema.cpp.
//
// Mark old and a purge make tens of thousands of entries in one run, and
// what each costs was measured against the run itself:
//  - the connection is opened without SQLite's own locks, and its memory
//    counters are off: one thread uses it, and on each entry those locks
//    cost as much as the insert;
//  - entries go in BatchRows at a time through one statement, whose start
//    and end cost about as much again, and bind only the values their
//    shape has; their ids are counted here, and checked against SQLite's
//    once a statement, rather than read back entry by entry;
//  - SQLite's cache is small, so a run's full pages go to the log as it
//    goes, and every WritebackBatches batches the log is set to be written
//    to the disk: the commit's flush then finds most of a purge's 12 MB
//    there already rather than waiting for all of it;
//  - the commits never fold the log back into the database themselves:
//    SQLite's own check, after a commit that leaves a thousand pages in
//    the log, would copy a purge's 10 MB a second time before the purge
//    may go on (in a journal of small pages), or let the log grow to 64 MB
//    (in one of large pages). JournalTidy does it past TidyBytes, once the
//    editor has waited a second for a key, and as the journal is closed.
#include "journal/journal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "journal/entryform.h"
#include "journal/schema.h"
#include "system/account.h"
#include "system/calendar.h"
#include "system/files.h"
#include "userfile/fields.h"
#include "userfile/markold.h"
#include "userfile/purge.h"

namespace {

// Long enough for another program's commit, short enough for a save.
const int BusyMillis = 1000;

// Entries in one statement: past this the statement's own start and end
// are a small share of its cost.
const int BatchRows = 64;

// What the log may hold before JournalTidy folds it back: SQLite's own
// default of a thousand small pages.
const int64_t TidyBytes = 4 << 20;

// Batches of entries between two starts of the log's writing: about a
// megabyte of a purge's.
const unsigned WritebackBatches = 64;

void Finalize(sqlite3_stmt** statement) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
}

void CloseDb(Journal* j) {
    Finalize(&j->InsertRun);
    for (sqlite3_stmt*& s : j->InsertOne) Finalize(&s);
    for (sqlite3_stmt*& s : j->InsertBatch) Finalize(&s);
    Finalize(&j->LastEntryId);
    Finalize(&j->MarkFailed);
    if (j->Db) sqlite3_close(j->Db);
    j->Db = nullptr;
    j->LogBytes = 0;
    if (j->LogFile >= 0) FileClose(j->LogFile);
    j->LogFile = -1;
    j->Batches = 0;
}

// Sets what the log holds so far to be written to the disk, without
// waiting. Its own handle: SQLite's is not to be had. The log is made at
// the connection's first write; until then there is nothing to write.
void StartLogWriteback(Journal* j) {
    if (j->LogFile < 0) j->LogFile = FileOpen((j->Path + "-wal").c_str(), OpenRead);
    if (j->LogFile >= 0) FileStartWriteback(j->LogFile);
}

bool Fail(Journal* j, const std::string& problem) {
    j->Problem = problem;
    return false;
}

bool SqlFail(Journal* j, const char* what) {
    return Fail(j, std::string(what) + ": " + sqlite3_errmsg(j->Db));
}

bool Exec(Journal* j, const char* sql) { return sqlite3_exec(j->Db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool Prepare(Journal* j, const std::string& sql, sqlite3_stmt** statement) {
    return sqlite3_prepare_v3(j->Db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK;
}

// The shapes of entry, by the columns each gives values for: a field's
// without a tail or an undo (mark old's every entry), any field's, a whole
// record's that undoes nothing (a purge's every entry), any whole
// record's. The rest are null, and each value bound costs about as much
// as SQLite's work on the row itself. The run's number is ?1, shared by
// every entry of an insert, and so is a plain field entry's field, ?2: a
// batch of them is of one field.
enum EntryShape { PlainField, AnyField, PlainRecord, AnyRecord };
const char* const ShapeColumns[] = {"Field, Record, Name, Old, New",
                                    "Record, Name, Field, Old, New, OldTail, NewTail, Undoes",
                                    "Record, Name, Bytes", "Record, Name, Bytes, Undoes"};
const int ShapeShared[] = {2, 1, 1, 1};  // values shared by an insert's entries, the run's included
const int ShapeValues[] = {4, 8, 3, 4};  // values of each entry

EntryShape ShapeOf(const PendingEntry& e) {
    if (e.Field < 0) return e.Undoes ? AnyRecord : PlainRecord;
    return e.Old.Tail.empty() && e.New.Tail.empty() && !e.Undoes ? PlainField : AnyField;
}

// True when b can go in the same insert as a.
bool Alike(const PendingEntry& a, const PendingEntry& b) {
    EntryShape shape = ShapeOf(a);
    return ShapeOf(b) == shape && (shape != PlainField || a.Field == b.Field);
}

// The insert of rows entries of a shape. OR FAIL: an insert of several
// rows that may stop halfway otherwise keeps a copy of every page it
// changes to take them back, and a failed one is rolled back whole by its
// caller anyway. The ids are SQLite's own, one past the largest, which it
// finds without a search; InsertPending checks that they are the ones it
// counted on.
std::string InsertSql(EntryShape shape, int rows) {
    std::string row = "(?1";
    if (ShapeShared[shape] == 2) row += ", ?2";
    for (int v = 0; v < ShapeValues[shape]; ++v) row += ", ?";
    row += ")";
    std::string sql = std::string("INSERT OR FAIL INTO Entries(Run, ") + ShapeColumns[shape] + ") VALUES ";
    for (int r = 0; r < rows; ++r) sql += (r ? ", " : "") + row;
    return sql;
}

// Stands in for SQLite's check after each commit (see the top): only
// keeps count of what the log holds.
int CountLog(void* context, sqlite3*, const char*, int pages) {
    Journal* j = (Journal*)context;
    j->LogBytes = int64_t(pages) * j->PageBytes;
    return SQLITE_OK;
}

// The size of the database's pages: a journal made by an earlier version
// keeps smaller ones.
int64_t PageBytesOf(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    int64_t bytes = 4096;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        bytes = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return bytes;
}

// Opens the database at the journal's path, which exists and was checked.
bool OpenDb(Journal* j, bool forWriting) {
    // Taken only before SQLite's first use in the program (the companion's
    // query language may have been first); refused, harmlessly, after.
    static int counted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)counted;
    int flags = (forWriting ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW |
                SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(j->Path.c_str(), &j->Db, flags, nullptr) != SQLITE_OK) {
        SqlFail(j, "cannot be opened");
        CloseDb(j);
        return false;
    }
    sqlite3_busy_timeout(j->Db, BusyMillis);
    sqlite3_extended_result_codes(j->Db, 1);
    if (!PrepareJournalSchema(j->Db, forWriting, &j->Problem)) {
        CloseDb(j);
        return false;
    }
    if (forWriting &&
        (!Prepare(j, "INSERT INTO Runs(Time, Who, Program, Action) VALUES (?, ?, ?, ?)", &j->InsertRun) ||
         !Prepare(j, "SELECT coalesce(max(Id), 0) FROM Entries", &j->LastEntryId) ||
         !Prepare(j, "UPDATE Entries SET Failed = 1 WHERE Id = ?", &j->MarkFailed))) {
        SqlFail(j, "cannot be written");
        CloseDb(j);
        return false;
    }
    if (forWriting) {
        j->PageBytes = PageBytesOf(j->Db);
        sqlite3_wal_hook(j->Db, CountLog, j);
    }
    return true;
}

// Makes the journal's file new, with the user file's owner, group and
// mode: it holds what the user file holds, passwords too. The user file is
// taken by its name: a journal is made at a write, which has just checked
// under its lock that the name leads to the file it writes, so whatever
// handle the program holds now (another one after a purge or a replaced
// file) it is the same file.
bool MakeFile(Journal* j) {
    int handle = FileCreateExclusive(j->Path.c_str());
    if (handle < 0) return FileExists(j->Path.c_str()) ? true : Fail(j, "cannot be made");
    bool kept = FileCopyOwnerAndModeOf(handle, j->UserPath.c_str()) == 0;
    FileClose(handle);
    if (!kept) {
        FileDelete(j->Path.c_str());
        return Fail(j, "cannot have the user file's owner");
    }
    return true;
}

// Opened for writing at the first write, made first when missing.
bool Ready(Journal* j) {
    if (j->State == JournalOpen) return j->InsertRun != nullptr || Fail(j, "is open for reading only");
    if (j->State == JournalNotOne) return Fail(j, "is not a journal");
    if (j->State != JournalWaiting) return false;
    if (!FileExists(j->Path.c_str()) && !MakeFile(j)) return false;
    JournalLook look = LookAtJournal(j->Path);
    if (look == JournalIsOther) {
        j->State = JournalNotOne;
        return Fail(j, "is not a journal");
    }
    if (!OpenDb(j, true)) return false;
    j->State = JournalOpen;
    return true;
}

bool Step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE;
}

// The run's row goes in with its first entries, so a command that writes
// nothing leaves no run behind.
bool EnsureRun(Journal* j, bool* inserted) {
    *inserted = false;
    if (j->Run) return true;
    std::string time = UtcText(j->RunTime);
    // Looked up at the first run that writes, not when the journal is
    // attached: the editor's start and a history read need no account.
    if (j->Who.empty()) j->Who = LoginName();
    sqlite3_stmt* s = j->InsertRun;
    sqlite3_bind_text(s, 1, time.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, j->Who.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, j->Program, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 4, j->Action, -1, SQLITE_STATIC);
    if (!Step(s)) return false;
    j->Run = sqlite3_last_insert_rowid(j->Db);
    *inserted = true;
    return true;
}

// The entries built and not yet inserted. They point into the changes of
// the call that built them, so each call inserts all of its own before it
// returns.
std::vector<PendingEntry> Pending;
size_t PendingCount = 0;

// Takes back the transaction Begin started; the run's row goes with it
// when the transaction put it there.
void Abandon(Journal* j, bool runInserted) {
    Exec(j, "ROLLBACK");
    if (runInserted) j->Run = 0;
    PendingCount = 0;
}

// Starts a transaction for entries: the run's row is in (*runInserted when
// this transaction put it there) and NextId is the id the first entry
// takes. False, with nothing begun and Problem set, when it cannot.
bool Begin(Journal* j, bool* runInserted) {
    *runInserted = false;
    if (!Exec(j, "BEGIN IMMEDIATE")) return SqlFail(j, "cannot be written");
    bool ok = EnsureRun(j, runInserted) && sqlite3_step(j->LastEntryId) == SQLITE_ROW;
    if (ok) j->NextId = sqlite3_column_int64(j->LastEntryId, 0) + 1;
    sqlite3_reset(j->LastEntryId);
    if (ok) return true;
    SqlFail(j, "cannot be written");
    Abandon(j, *runInserted);
    *runInserted = false;
    return false;
}

// Builds change's entries after the pending ones; the first will take the
// id NextId + the pending entries before it. How many it made.
size_t AddPending(Journal* j, const SlotChange& change) {
    size_t made = BuildEntries(change, j->UndoTags, &Pending, PendingCount);
    PendingCount += made;
    return made;
}

void BindUndoes(sqlite3_stmt* s, int index, const PendingEntry& e) {
    if (e.Undoes)
        sqlite3_bind_int64(s, index, e.Undoes);
    else
        sqlite3_bind_null(s, index);
}

// Binds e's own values from parameter first on, as its shape has them.
void BindEntry(sqlite3_stmt* s, int first, EntryShape shape, const PendingEntry& e) {
    sqlite3_bind_int64(s, first, e.Record);
    sqlite3_bind_text(s, first + 1, e.Name.data(), int(e.Name.size()), SQLITE_STATIC);
    switch (shape) {
    case PlainField:
        BindFormValue(s, first + 2, e.Old);
        BindFormValue(s, first + 3, e.New);
        break;
    case AnyField:
        sqlite3_bind_text(s, first + 2, RecordFields[e.Field].Name, -1, SQLITE_STATIC);
        BindFormValue(s, first + 3, e.Old);
        BindFormValue(s, first + 4, e.New);
        BindTail(s, first + 5, e.Old.Tail);
        BindTail(s, first + 6, e.New.Tail);
        BindUndoes(s, first + 7, e);
        break;
    case PlainRecord:
    case AnyRecord:
        if (e.Bytes)
            sqlite3_bind_blob(s, first + 2, e.Bytes, RecordSize, SQLITE_STATIC);
        else
            sqlite3_bind_null(s, first + 2);
        if (shape == AnyRecord) BindUndoes(s, first + 3, e);
        break;
    }
}

// True when the last insert's entries took the ids up to NextId.
bool IdsAsCounted(Journal* j) { return sqlite3_last_insert_rowid(j->Db) == j->NextId - 1; }

// Inserts rows alike pending entries from first on, in one statement.
bool InsertRows(Journal* j, size_t first, int rows) {
    EntryShape shape = ShapeOf(Pending[first]);
    // Made at their first use: a save needs one of the eight, and a batch
    // of many values takes a while to prepare.
    sqlite3_stmt*& s = rows == 1 ? j->InsertOne[shape] : j->InsertBatch[shape];
    if (!s && !Prepare(j, InsertSql(shape, rows), &s)) return false;
    sqlite3_bind_int64(s, 1, j->Run);
    if (shape == PlainField) sqlite3_bind_text(s, 2, RecordFields[Pending[first].Field].Name, -1, SQLITE_STATIC);
    for (int r = 0; r < rows; ++r)
        BindEntry(s, ShapeShared[shape] + 1 + r * ShapeValues[shape], shape, Pending[first + r]);
    j->NextId += rows;
    bool ok = Step(s) && IdsAsCounted(j);
    if (rows > 1 && ++j->Batches % WritebackBatches == 0) StartLogWriteback(j);
    return ok;
}

// Inserts the pending entries, in the order built: a batch where BatchRows
// alike follow each other, one by one otherwise. Without all, a tail that
// may yet grow into a batch waits at the front. Each takes the next id.
bool InsertPending(Journal* j, bool all) {
    size_t done = 0;
    bool ok = true;
    while (ok && done < PendingCount) {
        size_t alike = 1;
        while (alike < size_t(BatchRows) && done + alike < PendingCount && Alike(Pending[done], Pending[done + alike]))
            ++alike;
        if (alike == size_t(BatchRows)) {
            ok = InsertRows(j, done, BatchRows);
            done += BatchRows;
        } else if (!all && done + alike == PendingCount) {
            break;
        } else {
            ok = InsertRows(j, done, 1);
            ++done;
        }
    }
    size_t left = ok ? PendingCount - done : 0;
    if (done)
        for (size_t i = 0; i < left; ++i) std::swap(Pending[i], Pending[done + i]);
    PendingCount = left;
    return ok || SqlFail(j, "cannot be written");
}

// The staged change of record number that matches hash and has not come
// yet; nullptr when there is none.
JournalExpected* FindExpected(Journal* j, uint32_t number, uint64_t hash) {
    std::vector<JournalExpected>& v = j->Expected;
    // Mark old writes in the order it staged: the next one is tried first.
    size_t next = j->ExpectedNext;
    if (next < v.size() && v[next].Number == number && !v[next].Seen && v[next].Hash == hash) {
        j->ExpectedNext = next + 1;
        return &v[next];
    }
    size_t low = 0, high = v.size();
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (v[mid].Number < number)
            low = mid + 1;
        else
            high = mid;
    }
    for (size_t i = low; i < v.size() && v[i].Number == number; ++i)
        if (!v[i].Seen && v[i].Hash == hash) return &v[i];
    return nullptr;
}

// The entries look their tags up by number (an undo of a whole mark old
// tags every record).
void SortTags(Journal* j) {
    if (j->TagsSorted) return;
    std::stable_sort(j->UndoTags.begin(), j->UndoTags.end(),
                     [](const JournalUndoTag& a, const JournalUndoTag& b) { return a.Number < b.Number; });
    j->TagsSorted = true;
}

void Before(void* context, const SlotChange* changes, unsigned count) {
    Journal* j = (Journal*)context;
    j->WriteIds.clear();
    // A run that missed once goes on without the journal rather than wait
    // for it at every write.
    if (!j->Action || j->State == JournalOff || j->RunMissed) return;
    if (!Ready(j)) {
        j->RunMissed = true;
        return;
    }
    SortTags(j);
    bool began = false, runInserted = false, ok = true;
    int64_t firstId = 0;
    PendingCount = 0;
    for (unsigned c = 0; c < count && ok; ++c) {
        if (!j->Expected.empty()) {
            JournalExpected* staged = FindExpected(j, changes[c].Number, ChangeHash(changes[c], j->UndoTags));
            if (staged) {
                staged->Seen = true;
                for (unsigned i = 0; i < staged->Count; ++i) j->WriteIds.push_back(staged->FirstId + i);
                continue;
            }
        }
        // A write whose every change was staged commits nothing.
        if (AddPending(j, changes[c]) && !began) {
            ok = began = Begin(j, &runInserted);
            firstId = j->NextId;
        }
        if (ok && PendingCount >= size_t(BatchRows)) ok = InsertPending(j, false);
    }
    if (began && ok) ok = InsertPending(j, true);
    if (began && ok && !Exec(j, "COMMIT")) ok = SqlFail(j, "cannot be written");
    if (!ok) {
        if (began) Abandon(j, runInserted);
        PendingCount = 0;
        j->RunMissed = true;
        return;
    }
    PendingCount = 0;
    if (!began) return;
    for (int64_t id = firstId; id < j->NextId; ++id) j->WriteIds.push_back(id);
}

void MarkIdsFailed(Journal* j, const std::vector<int64_t>& ids) {
    if (ids.empty() || !j->MarkFailed) return;
    if (!Exec(j, "BEGIN IMMEDIATE")) return;
    for (int64_t id : ids) {
        sqlite3_bind_int64(j->MarkFailed, 1, id);
        sqlite3_step(j->MarkFailed);
        sqlite3_reset(j->MarkFailed);
    }
    // A failed write whose entry cannot be marked is harmless: undo looks
    // at what the field holds before it writes.
    if (!Exec(j, "COMMIT")) Exec(j, "ROLLBACK");
}

void After(void* context, const SlotChange*, unsigned, bool written) {
    Journal* j = (Journal*)context;
    if (!written) MarkIdsFailed(j, j->WriteIds);
    j->WriteIds.clear();
}

}  // namespace

std::string JournalPathFor(const std::string& userPath) {
    std::string setting;
    if (EnvironmentValue("SYSOP_JOURNAL", &setting) && !setting.empty()) return setting == "off" ? "" : setting;
    // The purge's stem: a leading dot starts a hidden name, not an extension.
    std::string old = PurgeNamesFor(ResolvedPath(userPath.c_str())).Old;
    return old.substr(0, old.size() - 4) + ".jnl";
}

void JournalAttach(Journal* j, const std::string& userPath, const char* program) {
    JournalDetach(j);
    j->Path = JournalPathFor(userPath);
    j->UserPath = userPath;
    j->Program = program;
    j->Who.clear();
    j->Problem.clear();
    if (j->Path.empty()) {
        j->State = JournalOff;
        return;
    }
    j->State = LookAtJournal(j->Path) == JournalIsOther ? JournalNotOne : JournalWaiting;
    if (j->State == JournalNotOne) j->Problem = "is not a journal";
}

void JournalDetach(Journal* j) {
    // Closing folds the log back only when no other program has the
    // journal open; the passive fold copies what it can all the same.
    JournalTidy(j);
    CloseDb(j);
    j->State = JournalOff;
    j->Action = nullptr;
    j->Expected.clear();
    JournalClearUndoTags(j);
}

std::string JournalName(const Journal& j) {
    size_t slash = j.Path.rfind('/');
    return slash == std::string::npos ? j.Path : j.Path.substr(slash + 1);
}

bool JournalOpenExisting(Journal* j, bool forWriting) {
    if (j->State == JournalOpen) return !forWriting || j->InsertRun || Fail(j, "is open for reading only");
    if (j->State == JournalOff) return Fail(j, "is off");
    if (j->State == JournalNotOne) return Fail(j, "is not a journal");
    switch (LookAtJournal(j->Path)) {
    case JournalIsMissing: return Fail(j, "does not exist");
    case JournalIsOther: j->State = JournalNotOne; return Fail(j, "is not a journal");
    case JournalIsEmpty:
        if (!forWriting) return Fail(j, "holds no entries");
        break;
    case JournalIsOurs: break;
    }
    // Opened for writing where it may be, reading all the same, so the last
    // program to close it folds its log back in and removes it.
    if (!forWriting && OpenDb(j, true)) {
        j->State = JournalOpen;
        return true;
    }
    if (!OpenDb(j, forWriting)) return false;
    j->State = JournalOpen;
    return true;
}

void JournalBeginRun(Journal* j, const char* action) {
    j->Action = action;
    j->RunTime = UtcNow();
    j->Run = 0;
    j->RunMissed = false;
    j->Staging = false;
    j->WriteIds.clear();
    j->Expected.clear();
    JournalClearUndoTags(j);
}

WriteHooks JournalHooks(Journal* j) {
    // A journal that is off hears nothing: the record layer then keeps
    // nothing for it (a purge would copy every removed record). One that is
    // not a journal still hears, to tell each write it was not journaled.
    if (j->State == JournalOff) return WriteHooks{nullptr, nullptr, j};
    return WriteHooks{Before, After, j};
}

bool JournalEndRun(Journal* j) {
    if (j->Staging) JournalCommitExpected(j);
    std::vector<int64_t> unseen;
    for (const JournalExpected& e : j->Expected)
        if (!e.Seen)
            for (unsigned i = 0; i < e.Count; ++i) unseen.push_back(e.FirstId + i);
    if (j->State == JournalOpen) MarkIdsFailed(j, unseen);
    bool journaled = !j->RunMissed;
    j->Action = nullptr;
    j->Expected.clear();
    JournalClearUndoTags(j);
    return journaled;
}

void JournalExpect(Journal* j, const SlotChange* changes, unsigned count) {
    if (!j->Action || j->State == JournalOff || j->RunMissed || count == 0) return;
    if (!j->Staging) {
        if (!Ready(j) || !Begin(j, &j->StagingMadeRun)) {
            j->RunMissed = true;
            return;
        }
        j->Staging = true;
        j->StagedFrom = j->Expected.size();
    }
    SortTags(j);
    PendingCount = 0;
    bool ok = true;
    for (unsigned c = 0; c < count && ok; ++c) {
        int64_t firstId = j->NextId + int64_t(PendingCount);
        size_t made = AddPending(j, changes[c]);
        if (made)
            j->Expected.push_back(
                JournalExpected{changes[c].Number, ChangeHash(changes[c], j->UndoTags), firstId, unsigned(made), false});
        if (PendingCount >= size_t(BatchRows)) ok = InsertPending(j, false);
    }
    if (ok) ok = InsertPending(j, true);
    if (!ok) {
        Abandon(j, j->StagingMadeRun);
        j->Staging = false;
        j->Expected.resize(j->StagedFrom);  // what earlier commits staged stays
        j->RunMissed = true;
    }
}

void JournalCommitExpected(Journal* j) {
    if (!j->Staging) return;
    j->Staging = false;
    if (!Exec(j, "COMMIT")) {
        SqlFail(j, "cannot be written");
        // Nothing staged now is in: the writes commit their own entries.
        Abandon(j, j->StagingMadeRun);
        j->Expected.resize(j->StagedFrom);
        return;
    }
    // The writes to come start where this staging did (the lookup checks,
    // so a sort below that moves them costs only the fast path).
    j->ExpectedNext = j->StagedFrom;
    // Looked up by record number as the writes come.
    std::vector<JournalExpected>& v = j->Expected;
    bool sorted = true;
    for (size_t i = 1; i < v.size() && sorted; ++i) sorted = v[i - 1].Number <= v[i].Number;
    if (!sorted)
        std::stable_sort(v.begin(), v.end(),
                         [](const JournalExpected& a, const JournalExpected& b) { return a.Number < b.Number; });
}

void JournalTagUndo(Journal* j, uint32_t number, int field, int64_t undoes) {
    j->UndoTags.push_back(JournalUndoTag{number, field, undoes});
    j->TagsSorted = false;
}

void JournalClearUndoTags(Journal* j) {
    j->UndoTags.clear();
    j->TagsSorted = true;
}

void JournalTidy(Journal* j) {
    if (j->State != JournalOpen || !j->InsertRun || j->LogBytes < TidyBytes) return;
    int logPages = 0, copied = 0;
    // Passive: a reader or writer of another program is never waited for;
    // what it holds back is copied at a later call.
    if (sqlite3_wal_checkpoint_v2(j->Db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied) == SQLITE_OK &&
        copied == logPages)
        j->LogBytes = 0;
}

WalkResult JournalMarkOldCallers(Journal* j, int file, const char* name, uint16_t start, uint16_t days,
                                 const WalkHooks& hooks) {
    WriteHooks writeHooks = JournalHooks(j);
    if (j->Action && j->State != JournalOff) {
        // What mark old will write, as far as the file shows it now: every
        // record but start whose flags it changes.
        const unsigned blockRecords = WalkAheadRecords;
        std::vector<UserRecord> block(blockRecords), after(blockRecords);
        std::vector<SlotChange> changes(blockRecords);
        uint32_t first = 1;
        for (;;) {
            int got = ReadRecordBlock(file, block.data(), blockRecords, uint16_t(first));
            if (got <= 0) break;  // a read error stops the walk there too
            unsigned count = 0;
            for (int i = 0; i < got; ++i) {
                uint32_t number = first + uint32_t(i);
                uint16_t flags = MarkOldFlags(block[i], days);
                if (number == start || flags == Word(block[i].Flags)) continue;
                after[count] = block[i];
                SetWord(after[count].Flags, flags);
                changes[count] = SlotChange{SlotRewritten, number, &block[i], &after[count]};
                ++count;
            }
            JournalExpect(j, changes.data(), count);
            if (unsigned(got) < blockRecords || first + unsigned(got) > MaxRecordNumber) break;
            first += unsigned(got);
        }
        JournalCommitExpected(j);
    }
    return MarkOldCallers(file, name, start, days, hooks, &writeHooks);
}
