// Query connections and their statements. A caller selection is built
// from a template with the where and the sort put in; to keep each to its
// place the texts are first compiled where nothing of ours encloses them,
// which SQLite refuses when a text closes a bracket it did not open or
// ends inside one it opened, so a where that passes is balanced and then
// cannot leave the brackets the selection puts round it. The guard
// refuses anything but reading at every step, and the tail check any
// second statement.
#include <cstring>

#include "query/database.h"
#include "query/query.h"
#include "system/files.h"

struct QueryStatement {
    QueryDatabase* Owner;
    sqlite3_stmt* Statement;
    bool Selection;        // column 0 is the record number
    UserRecord Record;     // a selected record read again from the file
};

QueryDatabase* OpenQueryDatabase(int file, const char* today, std::string* error) {
    QueryDatabase* db = new QueryDatabase;
    db->File = file;
    std::memcpy(db->Today, today, DateStampSize);
    // A private connection to an empty database in memory: nothing of the
    // caller file passes through SQLite's pages, only the view's rows.
    int rc = sqlite3_open_v2(":memory:", &db->Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        *error = std::string("cannot start SQLite: ") + (db->Db ? sqlite3_errmsg(db->Db) : sqlite3_errstr(rc));
        CloseQueryDatabase(db);
        return nullptr;
    }
    // A GROUP BY or ORDER BY over every record sorts in memory up to the
    // cache size (never less than 250 pages) and spills the rest to a
    // temporary file: small pages and cache keep the peak of a sort of
    // 65535 records near that of reading the file.
    const char* sortRoom = "PRAGMA page_size = 1024; PRAGMA cache_size = -256";
    if (sqlite3_exec(db->Db, sortRoom, nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db->Db);
        CloseQueryDatabase(db);
        return nullptr;
    }
    if (!AddCallersView(db, error) || !AddFoldingLike(db, error) || !GuardDatabase(db, error)) {
        CloseQueryDatabase(db);
        return nullptr;
    }
    return db;
}

void CloseQueryDatabase(QueryDatabase* db) {
    if (!db) return;
    sqlite3_close_v2(db->Db);
    delete db;
}

namespace {

QueryStatement* Wrap(QueryDatabase* db, sqlite3_stmt* statement, bool selection) {
    if (!statement) return nullptr;
    QueryStatement* s = new QueryStatement;
    s->Owner = db;
    s->Statement = statement;
    s->Selection = selection;
    return s;
}

// Compiles sql only to see that it is one well-formed, allowed statement.
bool Compiles(QueryDatabase* db, const std::string& sql, std::string* error) {
    sqlite3_stmt* statement = PrepareGuarded(db, sql, error);
    sqlite3_finalize(statement);
    return statement != nullptr;
}

// Blanks only: the same as nothing given.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

QueryStatement* SelectCallers(QueryDatabase* db, const std::string& where, const std::string& sort,
                              std::string* error, bool* inSort) {
    const std::string select = "SELECT Record FROM callers";
    // The newline after each text ends a -- comment in it before our own
    // text goes on. After the sort, ", Record ASC" keeps records that sort
    // alike in file order, and is a syntax error after a LIMIT or OFFSET
    // the sort might try to add.
    const std::string order = IsBlank(sort) ? "" : " ORDER BY " + sort + "\n, Record ASC";
    *inSort = false;
    if (!IsBlank(where) && !Compiles(db, select + " WHERE " + where + "\n", error)) return nullptr;
    *inSort = true;
    if (!order.empty() && !Compiles(db, select + order, error)) return nullptr;
    *inSort = IsBlank(where);
    std::string sql = select;
    if (!IsBlank(where)) sql += " WHERE (" + where + "\n)";
    sql += order;
    return Wrap(db, PrepareGuarded(db, sql, error), true);
}

QueryStatement* PrepareQuery(QueryDatabase* db, const std::string& sql, std::string* error) {
    return Wrap(db, PrepareGuarded(db, sql, error), false);
}

QueryStep StepQuery(QueryStatement* s, std::string* error) {
    int rc = sqlite3_step(s->Statement);
    if (rc == SQLITE_ROW) return QueryRow;
    if (rc == SQLITE_DONE) return QueryDone;
    *error = sqlite3_errmsg(s->Owner->Db);
    return (rc & 0xFF) == SQLITE_IOERR ? QueryReadFailed : QueryFailed;
}

void RestartQuery(QueryStatement* s) {
    // What a reset returns is the last step's outcome, already told.
    sqlite3_reset(s->Statement);
}

void FinishQuery(QueryStatement* s) {
    if (!s) return;
    sqlite3_finalize(s->Statement);
    delete s;
}

const UserRecord* SelectedCaller(QueryStatement* s, unsigned long* number) {
    if (!s->Selection || sqlite3_data_count(s->Statement) == 0) return nullptr;
    int64_t n = sqlite3_column_int64(s->Statement, 0);
    *number = (unsigned long)n;
    if (const UserRecord* held = CursorRecord(s->Owner, n)) return held;
    if (n < 1 || FileReadAt(s->Owner->File, &s->Record, RecordSize, (n - 1) * int64_t(RecordSize)) != int(RecordSize))
        return nullptr;
    return &s->Record;
}

int QueryColumnCount(QueryStatement* s) { return sqlite3_column_count(s->Statement); }

const char* QueryColumnName(QueryStatement* s, int column) {
    const char* name = sqlite3_column_name(s->Statement, column);
    return name ? name : "";
}

QueryValueKind QueryColumnKind(QueryStatement* s, int column) {
    switch (sqlite3_column_type(s->Statement, column)) {
    case SQLITE_INTEGER: return QueryInteger;
    case SQLITE_FLOAT: return QueryReal;
    case SQLITE_TEXT: return QueryText;
    case SQLITE_BLOB: return QueryBlob;
    default: return QueryNull;
    }
}

int64_t QueryColumnInteger(QueryStatement* s, int column) { return sqlite3_column_int64(s->Statement, column); }

double QueryColumnReal(QueryStatement* s, int column) { return sqlite3_column_double(s->Statement, column); }

const char* QueryColumnText(QueryStatement* s, int column, size_t* length) {
    const void* bytes = sqlite3_column_type(s->Statement, column) == SQLITE_BLOB
                            ? sqlite3_column_blob(s->Statement, column)
                            : (const void*)sqlite3_column_text(s->Statement, column);
    if (length) *length = size_t(sqlite3_column_bytes(s->Statement, column));
    return bytes ? (const char*)bytes : "";
}
