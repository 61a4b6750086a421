// The view history: the journal's entries as the query language reads
// them, with the columns and values of history --format json (the
// password's as "***"), newest first. Its rows come from the journal's
// own view, read through a connection of its own that only ever reads; a
// user file with no journal has a view with no rows.
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "journal/schema.h"
#include "query/database.h"
#include "query/query.h"

namespace {

// Serves the journal's entries as rows by forwarding a SELECT on the journal's own connection.
// Connect opens that connection, Open compiles the SELECT for one cursor, Filter and Next step it,
// and Column hands its values on. Column uses SQLite's column index unchanged, so this order must
// match the declaration in Connect, and Id must stay first because RowId reads column 0.
const char* const Columns = "Id, Run, Time, Who, Program, Action, Record, Name, Field, Old, New";

// Comes from sqlite3_malloc and is zeroed, so it can hold plain members only. Base stays first
// because SQLite's pointer to it is cast back to the whole.
struct HistoryTable {
    sqlite3_vtab Base;
    QueryDatabase* Owner;
    sqlite3* Journal;  // nullptr when there is none
};

struct HistoryCursor {
    sqlite3_vtab_cursor Base;
    sqlite3_stmt* Rows;
    bool AtEnd;
};

// Holds a std::string, so it is made with new and given back through FreeSource, not sqlite3_free.
struct HistorySource {
    QueryDatabase* Owner;
    std::string Path;  // the journal's file
};

int Connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** error) {
    HistorySource* source = (HistorySource*)aux;
    // Authorize refuses a CREATE TABLE unless this is set. It is cleared before the result is
    // looked at, so a failed declaration does not leave the guard open.
    source->Owner->Declaring = true;
    // Old and New have no type, hence no affinity: a number stays a number and text stays text.
    std::string declaration = std::string("CREATE TABLE x(") +
                              "Id INTEGER, Run INTEGER, Time TEXT, Who TEXT, Program TEXT, Action TEXT, "
                              "Record INTEGER, Name TEXT, Field TEXT, Old, New)";
    int rc = sqlite3_declare_vtab(db, declaration.c_str());
    source->Owner->Declaring = false;
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    HistoryTable* table = (HistoryTable*)sqlite3_malloc(sizeof(HistoryTable));
    if (!table) return SQLITE_NOMEM;
    std::memset(table, 0, sizeof *table);
    table->Owner = source->Owner;
    // No journal, or one made and never begun, has no entries; a file that
    // is no journal is not read as one.
    JournalLook look = source->Path.empty() ? JournalIsMissing : LookAtJournal(source->Path);
    if (look == JournalIsOther) {
        *error = sqlite3_mprintf("the journal: %s is not a journal", source->Path.c_str());
        sqlite3_free(table);
        return SQLITE_ERROR;
    }
    // Any other look leaves Journal null, which Open and Step turn into a view with no rows.
    if (look == JournalIsOurs &&
        sqlite3_open_v2(source->Path.c_str(), &table->Journal, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        *error = sqlite3_mprintf("the journal: %s", sqlite3_errmsg(table->Journal));
        // A failed open can still leave a handle to close, and the message above must be copied
        // out of it first.
        sqlite3_close(table->Journal);
        sqlite3_free(table);
        return SQLITE_ERROR;
    }
    // Waits up to 1000 ms for another connection's lock before a read fails as busy.
    if (table->Journal) sqlite3_busy_timeout(table->Journal, 1000);
    *out = &table->Base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab) {
    HistoryTable* table = (HistoryTable*)vtab;
    sqlite3_close(table->Journal);
    sqlite3_free(table);
    return SQLITE_OK;
}

// Takes up no constraint or ordering, so even "Id = 5" reads through the whole journal while
// SQLite tests and sorts the rows itself.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = 1e6;
    return SQLITE_OK;
}

int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
    HistoryTable* table = (HistoryTable*)vtab;
    HistoryCursor* c = (HistoryCursor*)sqlite3_malloc(sizeof(HistoryCursor));
    if (!c) return SQLITE_NOMEM;
    std::memset(c, 0, sizeof *c);
    c->AtEnd = true;
    std::string sql = std::string("SELECT ") + Columns + " FROM history ORDER BY Id DESC";
    if (table->Journal && sqlite3_prepare_v2(table->Journal, sql.c_str(), -1, &c->Rows, nullptr) != SQLITE_OK) {
        vtab->zErrMsg = sqlite3_mprintf("the journal: %s", sqlite3_errmsg(table->Journal));
        sqlite3_free(c);
        return SQLITE_ERROR;
    }
    *out = &c->Base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
    HistoryCursor* c = (HistoryCursor*)cursor;
    sqlite3_finalize(c->Rows);
    sqlite3_free(c);
    return SQLITE_OK;
}

// Shared by Filter and Next. Everything but a row sets AtEnd, so an error ends the scan too.
int Step(HistoryCursor* c) {
    if (!c->Rows) {
        c->AtEnd = true;
        return SQLITE_OK;
    }
    int rc = sqlite3_step(c->Rows);
    c->AtEnd = rc != SQLITE_ROW;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return SQLITE_OK;
    c->Base.pVtab->zErrMsg = sqlite3_mprintf("the journal: %s", sqlite3_errstr(rc));
    return SQLITE_ERROR;
}

int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
    HistoryCursor* c = (HistoryCursor*)cursor;
    // In a join SQLite may call Filter repeatedly on one cursor; without the reset a later pass
    // would carry on from where the last one stopped.
    if (c->Rows) sqlite3_reset(c->Rows);
    return Step(c);
}

int Next(sqlite3_vtab_cursor* cursor) { return Step((HistoryCursor*)cursor); }

int Eof(sqlite3_vtab_cursor* cursor) { return ((HistoryCursor*)cursor)->AtEnd; }

int RowId(sqlite3_vtab_cursor* cursor, sqlite3_int64* id) {
    *id = sqlite3_column_int64(((HistoryCursor*)cursor)->Rows, 0);
    return SQLITE_OK;
}

int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int index) {
    // The result call copies the value with its type, so it outlives the next step.
    sqlite3_result_value(context, sqlite3_column_value(((HistoryCursor*)cursor)->Rows, index));
    return SQLITE_OK;
}

sqlite3_module HistoryModule() {
    sqlite3_module module;
    std::memset(&module, 0, sizeof module);
    module.xConnect = Connect;
    module.xBestIndex = BestIndex;
    module.xDisconnect = Disconnect;
    module.xOpen = Open;
    module.xClose = Close;
    module.xFilter = Filter;
    module.xNext = Next;
    module.xEof = Eof;
    module.xColumn = Column;
    module.xRowid = RowId;
    return module;
}

void FreeSource(void* source) { delete (HistorySource*)source; }

}  // namespace

bool AddHistoryView(QueryDatabase* db, const std::string& userPath, std::string* error) {
    // SQLite keeps the pointer to the module, so it must outlive the connection.
    static const sqlite3_module module = HistoryModule();
    HistorySource* source = new HistorySource{db, JournalPathFor(userPath)};
    // SQLite calls FreeSource even when registration fails, so deleting source here would free it
    // twice.
    if (sqlite3_create_module_v2(db->Db, "history", &module, source, FreeSource) != SQLITE_OK) {
        *error = sqlite3_errmsg(db->Db);
        return false;
    }
    // Authorize permits reads only of names listed here; with all 4 places taken, the view would
    // be registered but refused.
    if (db->ViewCount < MaxReadableViews) db->Views[db->ViewCount++] = "history";
    return true;
}
