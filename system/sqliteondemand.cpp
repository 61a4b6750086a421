// SQLite for the editor, loaded when the journal first opens a database
// rather than when the program starts: the editor uses its journal only
// when it writes or shows a history, and the library's pages (and those of
// the maths library it brings) are most of what a find or a walk would
// otherwise carry in memory. The companion links SQLite as any program
// does. Only the calls the journal makes are here, so a new one fails the
// editor's link until it is added. Before the library is loaded every
// call but the opening one does nothing (the journal finalizes and closes
// handles it never opened); when it cannot be loaded, the opening fails
// and the journal says so as for any database that will not open.
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdarg>

namespace {

void* Library = nullptr;
bool Tried = false;

void Load() {
    if (Tried) return;
    Tried = true;
    Library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
}

// The library's own function name, once loaded; nullptr before. Kept in
// *cache once found.
template <typename F>
F* Real(F** cache, const char* name) {
    if (!*cache && Library) *cache = (F*)dlsym(Library, name);
    return *cache;
}

}  // namespace

int sqlite3_config(int option, ...) {
    // The journal's one setting takes a single int.
    static int (*real)(int, ...);
    Load();
    va_list arguments;
    va_start(arguments, option);
    int value = va_arg(arguments, int);
    va_end(arguments);
    return Real(&real, "sqlite3_config") ? real(option, value) : SQLITE_MISUSE;
}

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    static decltype(&sqlite3_open_v2) real;
    Load();
    if (Real(&real, "sqlite3_open_v2")) return real(filename, db, flags, vfs);
    *db = nullptr;
    return SQLITE_CANTOPEN;
}

int sqlite3_close(sqlite3* db) {
    static decltype(&sqlite3_close) real;
    return Real(&real, "sqlite3_close") ? real(db) : SQLITE_OK;
}

const char* sqlite3_errmsg(sqlite3* db) {
    static decltype(&sqlite3_errmsg) real;
    return Real(&real, "sqlite3_errmsg") ? real(db) : "the SQLite library cannot be loaded";
}

int sqlite3_busy_timeout(sqlite3* db, int millis) {
    static decltype(&sqlite3_busy_timeout) real;
    return Real(&real, "sqlite3_busy_timeout") ? real(db, millis) : SQLITE_MISUSE;
}

int sqlite3_extended_result_codes(sqlite3* db, int on) {
    static decltype(&sqlite3_extended_result_codes) real;
    return Real(&real, "sqlite3_extended_result_codes") ? real(db, on) : SQLITE_MISUSE;
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* context,
                 char** error) {
    static decltype(&sqlite3_exec) real;
    return Real(&real, "sqlite3_exec") ? real(db, sql, callback, context, error) : SQLITE_MISUSE;
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail) {
    static decltype(&sqlite3_prepare_v2) real;
    if (Real(&real, "sqlite3_prepare_v2")) return real(db, sql, bytes, statement, tail);
    *statement = nullptr;
    return SQLITE_MISUSE;
}

int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement,
                       const char** tail) {
    static decltype(&sqlite3_prepare_v3) real;
    if (Real(&real, "sqlite3_prepare_v3")) return real(db, sql, bytes, flags, statement, tail);
    *statement = nullptr;
    return SQLITE_MISUSE;
}

int sqlite3_step(sqlite3_stmt* statement) {
    static decltype(&sqlite3_step) real;
    return Real(&real, "sqlite3_step") ? real(statement) : SQLITE_MISUSE;
}

int sqlite3_reset(sqlite3_stmt* statement) {
    static decltype(&sqlite3_reset) real;
    return Real(&real, "sqlite3_reset") ? real(statement) : SQLITE_OK;
}

int sqlite3_finalize(sqlite3_stmt* statement) {
    static decltype(&sqlite3_finalize) real;
    return Real(&real, "sqlite3_finalize") ? real(statement) : SQLITE_OK;
}

int sqlite3_bind_blob(sqlite3_stmt* statement, int index, const void* bytes, int count, void (*destructor)(void*)) {
    static decltype(&sqlite3_bind_blob) real;
    return Real(&real, "sqlite3_bind_blob") ? real(statement, index, bytes, count, destructor) : SQLITE_MISUSE;
}

int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value) {
    static decltype(&sqlite3_bind_int64) real;
    return Real(&real, "sqlite3_bind_int64") ? real(statement, index, value) : SQLITE_MISUSE;
}

int sqlite3_bind_null(sqlite3_stmt* statement, int index) {
    static decltype(&sqlite3_bind_null) real;
    return Real(&real, "sqlite3_bind_null") ? real(statement, index) : SQLITE_MISUSE;
}

int sqlite3_bind_text(sqlite3_stmt* statement, int index, const char* text, int count, void (*destructor)(void*)) {
    static decltype(&sqlite3_bind_text) real;
    return Real(&real, "sqlite3_bind_text") ? real(statement, index, text, count, destructor) : SQLITE_MISUSE;
}

const void* sqlite3_column_blob(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_blob) real;
    return Real(&real, "sqlite3_column_blob") ? real(statement, column) : nullptr;
}

int sqlite3_column_bytes(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_bytes) real;
    return Real(&real, "sqlite3_column_bytes") ? real(statement, column) : 0;
}

int sqlite3_column_int(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_int) real;
    return Real(&real, "sqlite3_column_int") ? real(statement, column) : 0;
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_int64) real;
    return Real(&real, "sqlite3_column_int64") ? real(statement, column) : 0;
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_text) real;
    return Real(&real, "sqlite3_column_text") ? real(statement, column) : nullptr;
}

int sqlite3_column_type(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_type) real;
    return Real(&real, "sqlite3_column_type") ? real(statement, column) : SQLITE_NULL;
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) {
    static decltype(&sqlite3_last_insert_rowid) real;
    return Real(&real, "sqlite3_last_insert_rowid") ? real(db) : 0;
}

void* sqlite3_wal_hook(sqlite3* db, int (*hook)(void*, sqlite3*, const char*, int), void* context) {
    static decltype(&sqlite3_wal_hook) real;
    return Real(&real, "sqlite3_wal_hook") ? real(db, hook, context) : nullptr;
}

int sqlite3_wal_checkpoint_v2(sqlite3* db, const char* name, int mode, int* logPages, int* copiedPages) {
    static decltype(&sqlite3_wal_checkpoint_v2) real;
    return Real(&real, "sqlite3_wal_checkpoint_v2") ? real(db, name, mode, logPages, copiedPages) : SQLITE_MISUSE;
}
