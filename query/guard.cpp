// The guard that makes every statement of a query connection read-only:
// SQLite's authorizer lets a statement read the registered views and call
// functions, and refuses everything else while the statement is compiled
// (writes, schema changes, ATTACH, PRAGMA, transactions), so no statement
// that does more ever runs. Extensions cannot be loaded, and a compiled
// statement must be the whole text.
#include <strings.h>

#include <cstring>

#include "query/database.h"

namespace {

// Functions that reach outside the connection. load_extension is also
// switched off below; the two-argument fts3_tokenizer takes a pointer.
const char* const RefusedFunctions[] = {"load_extension", "fts3_tokenizer"};

const char* ActionName(int action) {
    switch (action) {
    case SQLITE_ATTACH: return "ATTACH";
    case SQLITE_DETACH: return "DETACH";
    case SQLITE_PRAGMA: return "PRAGMA";
    case SQLITE_TRANSACTION: return "a transaction";
    case SQLITE_SAVEPOINT: return "SAVEPOINT";
    case SQLITE_ANALYZE: return "ANALYZE";
    case SQLITE_REINDEX: return "REINDEX";
    case SQLITE_ALTER_TABLE: return "ALTER TABLE";
    case SQLITE_CREATE_VTABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW: return "CREATE";
    case SQLITE_DROP_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW: return "DROP";
    default: return "that statement";
    }
}

bool IsReadableView(const QueryDatabase* db, const char* name) {
    for (int i = 0; i < db->ViewCount; ++i)
        if (name && strcasecmp(name, db->Views[i]) == 0) return true;
    return false;
}

int Authorize(void* context, int action, const char* first, const char* second, const char*, const char*) {
    QueryDatabase* db = (QueryDatabase*)context;
    // The view declaring its own columns, from our text alone.
    if (db->Declaring) return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_READ:
        // Only the main schema exists: nothing can be attached or created.
        if (IsReadableView(db, first)) return SQLITE_OK;
        db->Refused = std::string("reading ") + (first ? first : "?");
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        for (const char* name : RefusedFunctions)
            if (second && strcasecmp(second, name) == 0) {
                db->Refused = std::string(name) + "()";
                return SQLITE_DENY;
            }
        return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: db->Refused = std::string("writing ") + (first ? first : "?"); return SQLITE_DENY;
    default: db->Refused = ActionName(action); return SQLITE_DENY;
    }
}

bool Configure(sqlite3* db, int option, int value) {
    int now = -1;
    return sqlite3_db_config(db, option, value, &now) == SQLITE_OK && now == value;
}

}  // namespace

bool GuardDatabase(QueryDatabase* db, std::string* error) {
    bool ok = Configure(db->Db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0) &&
              Configure(db->Db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0) &&
              Configure(db->Db, SQLITE_DBCONFIG_DEFENSIVE, 1) && Configure(db->Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
    sqlite3_limit(db->Db, SQLITE_LIMIT_ATTACHED, 0);
    if (!ok || sqlite3_set_authorizer(db->Db, Authorize, db) != SQLITE_OK) {
        *error = "cannot make the query connection read-only";
        return false;
    }
    return true;
}

sqlite3_stmt* PrepareGuarded(QueryDatabase* db, const std::string& sql, std::string* error) {
    db->Refused.clear();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db->Db, sql.c_str(), int(sql.size()), &statement, &tail);
    if (rc != SQLITE_OK) {
        *error = sqlite3_errmsg(db->Db);
        if (!db->Refused.empty()) *error += " (a query only reads; refused: " + db->Refused + ")";
        return nullptr;
    }
    if (!statement) {
        *error = "no statement";
        return nullptr;
    }
    if (!sqlite3_stmt_readonly(statement)) {
        sqlite3_finalize(statement);
        *error = "not a read-only query";
        return nullptr;
    }
    // Nothing binds a parameter, which would only ever be NULL.
    if (sqlite3_bind_parameter_count(statement) > 0) {
        const char* name = sqlite3_bind_parameter_name(statement, 1);
        *error = std::string("no value for the parameter ") + (name ? name : "?");
        sqlite3_finalize(statement);
        return nullptr;
    }
    // What follows the statement must compile to nothing: blanks and
    // comments only. A second statement is refused even when it would be
    // allowed on its own.
    sqlite3_stmt* second = nullptr;
    const char* end = sql.c_str() + sql.size();
    rc = sqlite3_prepare_v2(db->Db, tail, int(end - tail), &second, nullptr);
    if (rc != SQLITE_OK || second) {
        sqlite3_finalize(second);
        sqlite3_finalize(statement);
        *error = "only one statement is allowed";
        return nullptr;
    }
    return statement;
}
