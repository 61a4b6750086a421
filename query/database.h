// What the files of query/ share about one connection: the SQLite handle,
// the caller file it reads, the views a statement may read and the
// cursors of the callers view now open. Not for use outside query/.
#ifndef SYSOP_QUERY_DATABASE_H
#define SYSOP_QUERY_DATABASE_H

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "userfile/record.h"
#include "userfile/stamp.h"

struct CallersCursor;

// The views a statement may read: callers, and the journal's history once
// the journal registers its own module here as AddCallersView does.
const int MaxReadableViews = 4;

struct QueryDatabase {
    sqlite3* Db = nullptr;
    int File = -1;                       // the caller file, the caller's to close
    char Today[DateStampSize] = {};      // ages are counted to this stamp
    const char* Views[MaxReadableViews] = {};  // the names a statement may read
    int ViewCount = 0;
    CallersCursor* Cursors = nullptr;    // the callers view's open cursors
    std::string Refused;                 // what the authorizer refused last
    bool Declaring = false;              // a view is declaring its columns
};

// Registers the view callers on db's connection and lets statements read it.
// False with *error when SQLite would not take it.
bool AddCallersView(QueryDatabase* db, std::string* error);

// The record number's bytes when an open cursor of the callers view stands
// on it now, else nullptr.
const UserRecord* CursorRecord(const QueryDatabase* db, int64_t number);

// Replaces SQLite's LIKE (which folds ASCII letters only) with one that
// also folds the accented and Greek letters the board's character set has.
bool AddFoldingLike(QueryDatabase* db, std::string* error);

// Makes the connection read-only for every statement from now on: no
// extensions, no attached files, and an authorizer that lets a statement
// read the views and call functions, nothing else.
bool GuardDatabase(QueryDatabase* db, std::string* error);

// Compiles sql as exactly one statement under the guard: nullptr with
// *error (SQLite's message, and what was refused) when it does not
// compile, is refused, is no read-only query, or more than blanks and
// comments follow it.
sqlite3_stmt* PrepareGuarded(QueryDatabase* db, const std::string& sql, std::string* error);

#endif
