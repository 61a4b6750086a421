// The schema, made in one transaction with the application id, so a crash
// while making it leaves an empty file (taken for a journal not begun),
// never a database that the next start would call a stranger.
#include "journal/schema.h"

#include <sqlite3.h>

#include <cstring>

#include "system/files.h"

namespace {

const int ApplicationId = 0x534A4E4C;  // "SJNL"
const int SchemaVersion = 1;

// A new journal's pages. The log is written a page at a time, each page
// with its header in a write of its own, so a purge's 10 MB in small pages
// costs thousands of system calls; a save's commit, which writes a few
// pages, is held up by its flush whatever their size. A journal made with
// other pages keeps them: the size of a database's pages is fixed once it
// holds anything.
const int PageBytes = 65536;

const char* const Tables =
    "CREATE TABLE Runs (Id INTEGER PRIMARY KEY, Time TEXT NOT NULL, Who TEXT NOT NULL,"
    " Program TEXT NOT NULL, Action TEXT NOT NULL);"
    "CREATE TABLE Entries (Id INTEGER PRIMARY KEY, Run INTEGER NOT NULL, Record INTEGER NOT NULL,"
    " Name TEXT NOT NULL, Field TEXT, Old, New, OldTail TEXT, NewTail TEXT, Bytes BLOB,"
    " Failed INTEGER, Undoes INTEGER);"
    "CREATE INDEX EntriesUndoes ON Entries (Undoes) WHERE Undoes IS NOT NULL;"
    "CREATE VIEW history AS SELECT e.Id AS Id, e.Run AS Run, r.Time AS Time, r.Who AS Who,"
    " r.Program AS Program, r.Action AS Action, e.Record AS Record, e.Name AS Name, e.Field AS Field,"
    " CASE WHEN e.Field = 'Password' THEN '***' ELSE e.Old END AS Old,"
    " CASE WHEN e.Field = 'Password' THEN '***' ELSE e.New END AS New"
    " FROM Entries e JOIN Runs r ON r.Id = e.Run WHERE e.Failed IS NULL;";

int Pragma(sqlite3* db, const char* name) {
    sqlite3_stmt* s = nullptr;
    int value = -1;
    std::string sql = std::string("PRAGMA ") + name;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return value;
}

bool Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

bool Problem(sqlite3* db, const char* what, std::string* problem) {
    *problem = std::string(what) + ": " + sqlite3_errmsg(db);
    return false;
}

}  // namespace

JournalLook LookAtJournal(const std::string& path) {
    if (!FileExists(path.c_str())) return JournalIsMissing;
    if (!IsPlainFile(path.c_str())) return JournalIsOther;
    int handle = FileOpen(path.c_str(), OpenRead);
    if (handle < 0) return JournalIsOther;
    unsigned char header[100];
    int got = FileRead(handle, header, sizeof header);
    FileClose(handle);
    if (got == 0) return JournalIsEmpty;
    if (got != int(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0) return JournalIsOther;
    int id = (header[68] << 24) | (header[69] << 16) | (header[70] << 8) | header[71];
    return id == ApplicationId ? JournalIsOurs : JournalIsOther;
}

bool PrepareJournalSchema(sqlite3* db, bool forWriting, std::string* problem) {
    int version = Pragma(db, "user_version");
    if (version < 0) return Problem(db, "cannot be read", problem);
    if (version > SchemaVersion) {
        *problem = "is from a later version of this program";
        return false;
    }
    if (version == 0) {
        if (!forWriting) {
            *problem = "holds no entries";
            return false;
        }
        // Takes effect only on a database that holds nothing yet.
        Exec(db, "PRAGMA page_size = " + std::to_string(PageBytes));
        if (!Exec(db, "BEGIN IMMEDIATE")) return Problem(db, "cannot be written", problem);
        // Looked at again under the lock: another program may have made it.
        if (Pragma(db, "user_version") == 0 &&
            (!Exec(db, "PRAGMA application_id = " + std::to_string(ApplicationId)) || !Exec(db, Tables) ||
             !Exec(db, "PRAGMA user_version = " + std::to_string(SchemaVersion)))) {
            Problem(db, "cannot be made", problem);
            Exec(db, "ROLLBACK");
            return false;
        }
        if (!Exec(db, "COMMIT")) {
            Problem(db, "cannot be made", problem);
            Exec(db, "ROLLBACK");
            return false;
        }
    }
    if (forWriting) {
        // WAL: readers never wait for a writer, and a commit is one append
        // and one flush of the log.
        sqlite3_stmt* s = nullptr;
        bool wal = false;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* mode = sqlite3_column_text(s, 0);
            wal = mode && std::strcmp((const char*)mode, "wal") == 0;
        }
        sqlite3_finalize(s);
        if (!wal) return Problem(db, "cannot be written", problem);
        if (!Exec(db, "PRAGMA synchronous = FULL")) return Problem(db, "cannot be written", problem);
        // Small: a run's pages go to the log as they fill, where the
        // journal has the disk start on them before the commit's flush
        // (see journal.cpp). A run's inserts fill pages one after another,
        // so a page written early is seldom written again.
        Exec(db, "PRAGMA cache_size = -2048");
        // A log that grew to hold a purge is cut back once it has been
        // folded in, rather than kept at its largest.
        Exec(db, "PRAGMA journal_size_limit = 4194304");
    }
    return true;
}
