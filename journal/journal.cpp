// Making, opening and writing the journal. Each write's entries go in
// under the write's lock in one transaction, committed (and, with
// synchronous=FULL, flushed) before Before returns; any failure of SQLite
// leaves the user file's write to go on and the run marked as missing
// entries. The schema is in journal/schema.cpp.
#include "journal/journal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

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

void Finalize(sqlite3_stmt** statement) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
}

void CloseDb(Journal* j) {
    Finalize(&j->InsertRun);
    Finalize(&j->InsertEntry);
    Finalize(&j->MarkFailed);
    if (j->Db) sqlite3_close(j->Db);
    j->Db = nullptr;
}

bool Fail(Journal* j, const std::string& problem) {
    j->Problem = problem;
    return false;
}

bool SqlFail(Journal* j, const char* what) {
    return Fail(j, std::string(what) + ": " + (j->Db ? sqlite3_errmsg(j->Db) : "out of memory"));
}

bool Exec(Journal* j, const char* sql) { return sqlite3_exec(j->Db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool Prepare(Journal* j, const char* sql, sqlite3_stmt** statement) {
    return sqlite3_prepare_v3(j->Db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK;
}

// Opens the database at the journal's path, which exists and was checked.
bool OpenDb(Journal* j, bool forWriting) {
    int flags = (forWriting ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW;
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
         !Prepare(j,
                  "INSERT INTO Entries(Run, Record, Name, Field, Old, New, OldTail, NewTail, Bytes, Undoes) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  &j->InsertEntry) ||
         !Prepare(j, "UPDATE Entries SET Failed = 1 WHERE Id = ?", &j->MarkFailed))) {
        SqlFail(j, "cannot be written");
        CloseDb(j);
        return false;
    }
    return true;
}

// Makes the journal's file new, with the user file's owner, group and
// mode: it holds what the user file holds, passwords too.
bool MakeFile(Journal* j) {
    int handle = FileCreateExclusive(j->Path.c_str());
    if (handle < 0) return FileExists(j->Path.c_str()) ? true : Fail(j, "cannot be made");
    bool kept = j->UserFile < 0 || FileCopyOwnerAndMode(handle, j->UserFile) == 0;
    FileClose(handle);
    if (!kept) {
        FileDelete(j->Path.c_str());
        return Fail(j, "cannot have the user file's owner");
    }
    return true;
}

// Opened for writing at the first write, made first when missing.
bool Ready(Journal* j) {
    if (j->State == JournalOpen) return j->InsertEntry != nullptr || Fail(j, "is open for reading only");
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

bool BindEntry(Journal* j, const PendingEntry& e) {
    sqlite3_stmt* s = j->InsertEntry;
    sqlite3_bind_int64(s, 1, j->Run);
    sqlite3_bind_int64(s, 2, e.Record);
    sqlite3_bind_text(s, 3, e.Name.data(), int(e.Name.size()), SQLITE_STATIC);
    if (e.Field < 0) {
        for (int i = 4; i <= 8; ++i) sqlite3_bind_null(s, i);
    } else {
        sqlite3_bind_text(s, 4, RecordFields[e.Field].Name, -1, SQLITE_STATIC);
        BindFormValue(s, 5, e.Old);
        BindFormValue(s, 6, e.New);
        BindTail(s, 7, e.Old.Tail);
        BindTail(s, 8, e.New.Tail);
    }
    if (e.Bytes)
        sqlite3_bind_blob(s, 9, e.Bytes, RecordSize, SQLITE_STATIC);
    else
        sqlite3_bind_null(s, 9);
    if (e.Undoes)
        sqlite3_bind_int64(s, 10, e.Undoes);
    else
        sqlite3_bind_null(s, 10);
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
    sqlite3_stmt* s = j->InsertRun;
    sqlite3_bind_text(s, 1, time.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, j->Who.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, j->Program, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 4, j->Action, -1, SQLITE_STATIC);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return false;
    j->Run = sqlite3_last_insert_rowid(j->Db);
    *inserted = true;
    return true;
}

// The staged change of record number that matches hash and has not come
// yet; nullptr when there is none.
JournalExpected* FindExpected(Journal* j, uint32_t number, uint64_t hash) {
    std::vector<JournalExpected>& v = j->Expected;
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

// Reused between writes: mark old makes thousands.
std::vector<PendingEntry> Pending;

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
    static std::vector<int64_t> inserted;
    inserted.clear();
    bool began = false, runInserted = false, ok = true;
    for (unsigned c = 0; c < count && ok; ++c) {
        if (!j->Expected.empty()) {
            JournalExpected* staged = FindExpected(j, changes[c].Number, ChangeHash(changes[c], j->UndoTags));
            if (staged) {
                staged->Seen = true;
                for (unsigned i = 0; i < staged->Count; ++i) j->WriteIds.push_back(staged->FirstId + i);
                continue;
            }
        }
        size_t made = BuildEntries(changes[c], j->UndoTags, &Pending);
        for (size_t i = 0; i < made && ok; ++i) {
            if (!began) {
                ok = Exec(j, "BEGIN IMMEDIATE");
                began = ok;
                ok = ok && EnsureRun(j, &runInserted);
            }
            ok = ok && BindEntry(j, Pending[i]);
            if (ok) inserted.push_back(sqlite3_last_insert_rowid(j->Db));
        }
    }
    if (began && ok) ok = Exec(j, "COMMIT");
    if (!ok) {
        SqlFail(j, "cannot be written");
        if (began) Exec(j, "ROLLBACK");
        if (runInserted) j->Run = 0;
        j->RunMissed = true;
        return;
    }
    j->RunEntries += unsigned(inserted.size());
    j->WriteIds.insert(j->WriteIds.end(), inserted.begin(), inserted.end());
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

void JournalAttach(Journal* j, const std::string& userPath, int userFile, const char* program) {
    JournalDetach(j);
    j->Path = JournalPathFor(userPath);
    j->UserPath = userPath;
    j->UserFile = userFile;
    j->Program = program;
    j->Who = LoginName();
    j->Problem.clear();
    if (j->Path.empty()) {
        j->State = JournalOff;
        return;
    }
    j->State = LookAtJournal(j->Path) == JournalIsOther ? JournalNotOne : JournalWaiting;
    if (j->State == JournalNotOne) j->Problem = "is not a journal";
}

void JournalDetach(Journal* j) {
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
    if (j->State == JournalOpen) return !forWriting || j->InsertEntry || Fail(j, "is open for reading only");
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
    j->RunEntries = 0;
    j->Staging = false;
    j->WriteIds.clear();
    j->Expected.clear();
    JournalClearUndoTags(j);
}

WriteHooks JournalHooks(Journal* j) { return WriteHooks{Before, After, j}; }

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
        if (!Ready(j)) {
            j->RunMissed = true;
            return;
        }
        bool runInserted;
        if (!Exec(j, "BEGIN IMMEDIATE")) {
            SqlFail(j, "cannot be written");
            j->RunMissed = true;
            return;
        }
        j->Staging = true;
        if (!EnsureRun(j, &runInserted)) {
            SqlFail(j, "cannot be written");
            Exec(j, "ROLLBACK");
            j->Staging = false;
            j->Run = 0;
            j->RunMissed = true;
            return;
        }
    }
    SortTags(j);
    for (unsigned c = 0; c < count; ++c) {
        size_t made = BuildEntries(changes[c], j->UndoTags, &Pending);
        JournalExpected staged{changes[c].Number, ChangeHash(changes[c], j->UndoTags), 0, unsigned(made), false};
        for (size_t i = 0; i < made; ++i) {
            if (!BindEntry(j, Pending[i])) {
                SqlFail(j, "cannot be written");
                Exec(j, "ROLLBACK");
                j->Staging = false;
                j->Run = 0;
                j->Expected.clear();
                j->RunMissed = true;
                return;
            }
            if (i == 0) staged.FirstId = sqlite3_last_insert_rowid(j->Db);
        }
        if (made) j->Expected.push_back(staged);
    }
}

void JournalCommitExpected(Journal* j) {
    if (!j->Staging) return;
    j->Staging = false;
    if (!Exec(j, "COMMIT")) {
        SqlFail(j, "cannot be written");
        Exec(j, "ROLLBACK");
        // Nothing staged is in: the writes commit their own entries.
        j->Expected.clear();
        j->Run = 0;
        return;
    }
    for (const JournalExpected& e : j->Expected) j->RunEntries += e.Count;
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

WalkResult JournalMarkOldCallers(Journal* j, int file, const char* name, uint16_t start, uint16_t days,
                                 const WalkHooks& hooks) {
    WriteHooks writeHooks = JournalHooks(j);
    if (j->Action && j->State != JournalOff) {
        // What mark old will write, as far as the file shows it now: every
        // record but start whose flags it changes.
        const unsigned blockRecords = 728;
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
