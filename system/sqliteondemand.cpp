// SQLite for both programs, loaded when one first opens a database (the
// journal at the first write or for a history, the query language for a
// where, a sort or sql) rather than when the program starts: the
// library's pages, and those of the maths library it brings, are most of
// what a find, a walk, a listing or an export would otherwise carry in
// memory. Only the calls the programs make are here, so a new one fails
// the link until it is added. Before the library is loaded every call but
// the opening ones does nothing (the journal finalizes and closes handles
// it never opened); when it cannot be loaded, the opening fails and the
// caller says so as for any database that will not open.
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdarg>

namespace {

// Handle that Real looks names up in. It stays nullptr until Load succeeds and is not closed in
// this file, so the function pointers cached by the wrappers below stay usable once found.
void* Library = nullptr;
// Set by the first attempt whether or not it worked, so a library that could not be loaded is not
// searched for again: a second sqlite3_open_v2 goes straight to its failure result.
bool Tried = false;

// Only sqlite3_config and sqlite3_open_v2 call this. The other wrappers go through Real, which
// looks at Library but does not load it, so a stray finalize or close cannot bring the library in.
void Load() {
    if (Tried) return;
    Tried = true;
    // RTLD_NOW resolves the library's symbols here, so one that cannot be satisfied makes the load
    // fail now instead of ending the program at a later call. RTLD_LOCAL keeps its names out of
    // the global scope; they are reached through this handle, which is how dlsym finds the
    // library's sqlite3_step and not the wrapper of the same name below.
    Library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
}

// The library's own function name, once loaded; nullptr before. Kept in
// *cache once found.
template <typename F>
F* Real(F** cache, const char* name) {
    // Only a found address is kept. A wrapper called before the load leaves its cache at nullptr
    // and looks again next time, so it starts working once the library is there. A library that
    // lacks the name also leaves nullptr, and the wrapper then answers as if nothing were loaded.
    if (!*cache && Library) *cache = (F*)dlsym(Library, name);
    return *cache;
}

// The library's function name called with arguments once loaded, else
// fallback.
template <typename F, typename R, typename... A>
R Forward(F** cache, const char* name, R fallback, A... arguments) {
    // R is deduced from fallback alone, so the fallback must have exactly the wrapper's result
    // type; that is why some callers cast theirs. With a plain 0 for sqlite3_column_int64, R would
    // be int and a value of 4294967297 would come back as 1. In the same way 0 instead of 0.0
    // would cut a double of 2.75 to 2.
    return Real(cache, name) ? (*cache)(arguments...) : fallback;
}

// The same for a function of no result.
template <typename F, typename... A>
void ForwardNoResult(F** cache, const char* name, A... arguments) {
    // Without the library the call is dropped and its arguments are left untouched.
    if (Real(cache, name)) (*cache)(arguments...);
}

}  // namespace

// Loads the library itself instead of waiting for an open, because SQLite accepts most of its
// global settings only before it is initialized, and opening a database initializes it.
int sqlite3_config(int option, ...) {
    // The journal's one setting takes a single int.
    static int (*real)(int, ...);
    Load();
    va_list arguments;
    va_start(arguments, option);
    // Exactly one int is read whatever the option is. An option that takes a pointer, or more than
    // one value, needs its own reading here before it can be used.
    int value = va_arg(arguments, int);
    va_end(arguments);
    return Real(&real, "sqlite3_config") ? real(option, value) : SQLITE_MISUSE;
}

// The usual point where the library comes in. It does not go through Forward because failure must
// also clear the caller's handle.
int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    static decltype(&sqlite3_open_v2) real;
    Load();
    if (Real(&real, "sqlite3_open_v2")) return real(filename, db, flags, vfs);
    *db = nullptr;
    // With *db at nullptr, a caller that now asks sqlite3_errmsg for the reason and then calls
    // sqlite3_close gets the text and the SQLITE_OK given below, with no real connection behind
    // either.
    return SQLITE_CANTOPEN;
}

// Success is the fitting answer without the library: no connection can have been opened, so there
// is nothing left to close.
int sqlite3_close(sqlite3* db) {
    static decltype(&sqlite3_close) real;
    return Forward(&real, "sqlite3_close", SQLITE_OK, db);
}

// The fallback is a string literal, so it needs no connection and must not be freed. It is what
// lets a failed open name its cause through the usual error path.
const char* sqlite3_errmsg(sqlite3* db) {
    static decltype(&sqlite3_errmsg) real;
    return Forward(&real, "sqlite3_errmsg", "the SQLite library cannot be loaded", db);
}

// Calls that should change or run something answer SQLITE_MISUSE without the library, so a caller
// that checks the result does not take the work as done.
int sqlite3_busy_timeout(sqlite3* db, int millis) {
    static decltype(&sqlite3_busy_timeout) real;
    return Forward(&real, "sqlite3_busy_timeout", SQLITE_MISUSE, db, millis);
}

int sqlite3_extended_result_codes(sqlite3* db, int on) {
    static decltype(&sqlite3_extended_result_codes) real;
    return Forward(&real, "sqlite3_extended_result_codes", SQLITE_MISUSE, db, on);
}

// In the fallback the callback is not run and *error is not written, so a caller that reads or
// frees the message must have set it to nullptr beforehand.
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**),
                 void* context, char** error) {
    static decltype(&sqlite3_exec) real;
    return Forward(&real, "sqlite3_exec", SQLITE_MISUSE, db, sql, callback, context, error);
}

// Written out for the same reason as sqlite3_open_v2: the statement is an output, and clearing it
// lets the caller pass it on to sqlite3_finalize, which answers SQLITE_OK.
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement,
                       const char** tail) {
    static decltype(&sqlite3_prepare_v2) real;
    if (Real(&real, "sqlite3_prepare_v2")) return real(db, sql, bytes, statement, tail);
    *statement = nullptr;
    return SQLITE_MISUSE;
}

int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned int flags,
                       sqlite3_stmt** statement, const char** tail) {
    static decltype(&sqlite3_prepare_v3) real;
    if (Real(&real, "sqlite3_prepare_v3")) return real(db, sql, bytes, flags, statement, tail);
    *statement = nullptr;
    return SQLITE_MISUSE;
}

// SQLITE_MISUSE is neither SQLITE_ROW nor SQLITE_DONE, so a loop that runs while rows come ends at
// once, and a check for completion sees a failure.
int sqlite3_step(sqlite3_stmt* statement) {
    static decltype(&sqlite3_step) real;
    return Forward(&real, "sqlite3_step", SQLITE_MISUSE, statement);
}

int sqlite3_reset(sqlite3_stmt* statement) {
    static decltype(&sqlite3_reset) real;
    return Forward(&real, "sqlite3_reset", SQLITE_OK, statement);
}

int sqlite3_finalize(sqlite3_stmt* statement) {
    static decltype(&sqlite3_finalize) real;
    return Forward(&real, "sqlite3_finalize", SQLITE_OK, statement);
}

// The destructor is handed on by value, so SQLite's special markers SQLITE_STATIC and
// SQLITE_TRANSIENT, which are not real functions, reach the library unchanged.
int sqlite3_bind_blob(sqlite3_stmt* statement, int index, const void* bytes, int count,
                      void (*destructor)(void*)) {
    static decltype(&sqlite3_bind_blob) real;
    return Forward(&real, "sqlite3_bind_blob", SQLITE_MISUSE, statement, index, bytes, count, destructor);
}

int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value) {
    static decltype(&sqlite3_bind_int64) real;
    return Forward(&real, "sqlite3_bind_int64", SQLITE_MISUSE, statement, index, value);
}

int sqlite3_bind_null(sqlite3_stmt* statement, int index) {
    static decltype(&sqlite3_bind_null) real;
    return Forward(&real, "sqlite3_bind_null", SQLITE_MISUSE, statement, index);
}

int sqlite3_bind_text(sqlite3_stmt* statement, int index, const char* text, int count,
                      void (*destructor)(void*)) {
    static decltype(&sqlite3_bind_text) real;
    return Forward(&real, "sqlite3_bind_text", SQLITE_MISUSE, statement, index, text, count, destructor);
}

const void* sqlite3_column_blob(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_blob) real;
    return Forward(&real, "sqlite3_column_blob", (const void*)nullptr, statement, column);
}

// A length of 0 agrees with the nullptr that sqlite3_column_blob and sqlite3_column_text give, so
// a caller copying by length copies nothing.
int sqlite3_column_bytes(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_bytes) real;
    return Forward(&real, "sqlite3_column_bytes", 0, statement, column);
}

int sqlite3_column_int(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_int) real;
    return Forward(&real, "sqlite3_column_int", 0, statement, column);
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_int64) real;
    return Forward(&real, "sqlite3_column_int64", (sqlite3_int64)0, statement, column);
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_text) real;
    return Forward(&real, "sqlite3_column_text", (const unsigned char*)nullptr, statement, column);
}

// SQLITE_NULL rather than 0, because 0 is not one of SQLite's type codes; it also fits the null
// pointers and zeros of the other column calls.
int sqlite3_column_type(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_type) real;
    return Forward(&real, "sqlite3_column_type", SQLITE_NULL, statement, column);
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) {
    static decltype(&sqlite3_last_insert_rowid) real;
    return Forward(&real, "sqlite3_last_insert_rowid", (sqlite3_int64)0, db);
}

// The library returns the context of the hook being replaced, so nullptr reads as no earlier hook.
void* sqlite3_wal_hook(sqlite3* db, int (*hook)(void*, sqlite3*, const char*, int), void* context) {
    static decltype(&sqlite3_wal_hook) real;
    return Forward(&real, "sqlite3_wal_hook", (void*)nullptr, db, hook, context);
}

// In the fallback logPages and copiedPages are not written; their contents count only when the
// result is SQLITE_OK.
int sqlite3_wal_checkpoint_v2(sqlite3* db, const char* name, int mode, int* logPages,
                              int* copiedPages) {
    static decltype(&sqlite3_wal_checkpoint_v2) real;
    return Forward(&real, "sqlite3_wal_checkpoint_v2", SQLITE_MISUSE, db, name, mode, logPages, copiedPages);
}

// The query language's calls.

int sqlite3_close_v2(sqlite3* db) {
    static decltype(&sqlite3_close_v2) real;
    return Forward(&real, "sqlite3_close_v2", SQLITE_OK, db);
}

// A variadic call cannot be passed on as it stands, so the two arguments are taken out and given
// again with the same types, an int and then an int*. Options with another shape, such as
// SQLITE_DBCONFIG_LOOKASIDE with a pointer and two ints, do not fit this wrapper.
int sqlite3_db_config(sqlite3* db, int option, ...) {
    // The query language's settings each take an int and give it back.
    static int (*real)(sqlite3*, int, ...);
    va_list arguments;
    va_start(arguments, option);
    int value = va_arg(arguments, int);
    int* now = va_arg(arguments, int*);
    va_end(arguments);
    return Forward(&real, "sqlite3_db_config", SQLITE_MISUSE, db, option, value, now);
}

// The library returns the previous limit, so -1 cannot be mistaken for a real one.
int sqlite3_limit(sqlite3* db, int limit, int value) {
    static decltype(&sqlite3_limit) real;
    return Forward(&real, "sqlite3_limit", -1, db, limit, value);
}

int sqlite3_set_authorizer(sqlite3* db,
                           int (*authorize)(void*, int, const char*, const char*, const char*,
                                            const char*),
                           void* context) {
    static decltype(&sqlite3_set_authorizer) real;
    return Forward(&real, "sqlite3_set_authorizer", SQLITE_MISUSE, db, authorize, context);
}

// The callbacks go to the library unwrapped. When it runs them, they come back through the
// sqlite3_value and sqlite3_result wrappers below, by which time the library is necessarily
// loaded.
int sqlite3_create_function(sqlite3* db, const char* name, int arguments, int encoding,
                            void* context, void (*function)(sqlite3_context*, int, sqlite3_value**),
                            void (*step)(sqlite3_context*, int, sqlite3_value**),
                            void (*final)(sqlite3_context*)) {
    static decltype(&sqlite3_create_function) real;
    return Forward(&real, "sqlite3_create_function", SQLITE_MISUSE, db, name, arguments, encoding,
                   context, function, step, final);
}

int sqlite3_create_module_v2(sqlite3* db, const char* name, const sqlite3_module* module,
                             void* context, void (*destroy)(void*)) {
    static decltype(&sqlite3_create_module_v2) real;
    return Forward(&real, "sqlite3_create_module_v2", SQLITE_MISUSE, db, name, module, context,
                   destroy);
}

int sqlite3_declare_vtab(sqlite3* db, const char* sql) {
    static decltype(&sqlite3_declare_vtab) real;
    return Forward(&real, "sqlite3_declare_vtab", SQLITE_MISUSE, db, sql);
}

// Nothing after option is read or passed on. An option that carries a value, such as
// SQLITE_VTAB_CONSTRAINT_SUPPORT, would need it fetched with va_arg first.
int sqlite3_vtab_config(sqlite3* db, int option, ...) {
    // The query language's tables ask only for options of no value.
    static int (*real)(sqlite3*, int, ...);
    return Forward(&real, "sqlite3_vtab_config", SQLITE_MISUSE, db, option);
}

// nullptr is also what the library gives when memory runs out, so one check in the caller covers
// both cases.
void* sqlite3_malloc(int bytes) {
    static decltype(&sqlite3_malloc) real;
    return Forward(&real, "sqlite3_malloc", (void*)nullptr, bytes);
}

// Memory from sqlite3_malloc or sqlite3_mprintf must come back here and not to free, since SQLite
// has its own allocator. Without the library neither has handed out anything.
void sqlite3_free(void* memory) {
    static decltype(&sqlite3_free) real;
    ForwardNoResult(&real, "sqlite3_free", memory);
}

// The arguments travel as a va_list, so the function looked up is sqlite3_vmprintf, and the cache
// has that function's type. SQLite's own conversions, such as %q and %Q, therefore work, and the
// result is released with sqlite3_free.
char* sqlite3_mprintf(const char* format, ...) {
    static decltype(&sqlite3_vmprintf) real;
    va_list arguments;
    va_start(arguments, format);
    char* text = Forward(&real, "sqlite3_vmprintf", (char*)nullptr, format, arguments);
    va_end(arguments);
    return text;
}

// 0 means the statement may write, so a caller that admits only reading statements refuses when
// the library is absent.
int sqlite3_stmt_readonly(sqlite3_stmt* statement) {
    static decltype(&sqlite3_stmt_readonly) real;
    return Forward(&real, "sqlite3_stmt_readonly", 0, statement);
}

// Parameters are numbered from 1 to this count, so a fallback of 0 makes a loop over them run no
// times.
int sqlite3_bind_parameter_count(sqlite3_stmt* statement) {
    static decltype(&sqlite3_bind_parameter_count) real;
    return Forward(&real, "sqlite3_bind_parameter_count", 0, statement);
}

const char* sqlite3_bind_parameter_name(sqlite3_stmt* statement, int index) {
    static decltype(&sqlite3_bind_parameter_name) real;
    return Forward(&real, "sqlite3_bind_parameter_name", (const char*)nullptr, statement, index);
}

int sqlite3_column_count(sqlite3_stmt* statement) {
    static decltype(&sqlite3_column_count) real;
    return Forward(&real, "sqlite3_column_count", 0, statement);
}

int sqlite3_data_count(sqlite3_stmt* statement) {
    static decltype(&sqlite3_data_count) real;
    return Forward(&real, "sqlite3_data_count", 0, statement);
}

const char* sqlite3_column_name(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_name) real;
    return Forward(&real, "sqlite3_column_name", (const char*)nullptr, statement, column);
}

double sqlite3_column_double(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_double) real;
    return Forward(&real, "sqlite3_column_double", 0.0, statement, column);
}

int sqlite3_value_bytes(sqlite3_value* value) {
    static decltype(&sqlite3_value_bytes) real;
    return Forward(&real, "sqlite3_value_bytes", 0, value);
}

double sqlite3_value_double(sqlite3_value* value) {
    static decltype(&sqlite3_value_double) real;
    return Forward(&real, "sqlite3_value_double", 0.0, value);
}

sqlite3_int64 sqlite3_value_int64(sqlite3_value* value) {
    static decltype(&sqlite3_value_int64) real;
    return Forward(&real, "sqlite3_value_int64", sqlite3_int64(0), value);
}

// May convert the value: SQLite tries to turn text that looks like a number into one and reports
// the resulting type, so text 12 gives SQLITE_INTEGER.
int sqlite3_value_numeric_type(sqlite3_value* value) {
    static decltype(&sqlite3_value_numeric_type) real;
    return Forward(&real, "sqlite3_value_numeric_type", SQLITE_NULL, value);
}

const unsigned char* sqlite3_value_text(sqlite3_value* value) {
    static decltype(&sqlite3_value_text) real;
    return Forward(&real, "sqlite3_value_text", (const unsigned char*)nullptr, value);
}

void sqlite3_result_double(sqlite3_context* context, double value) {
    static decltype(&sqlite3_result_double) real;
    ForwardNoResult(&real, "sqlite3_result_double", context, value);
}

void sqlite3_result_error(sqlite3_context* context, const char* message, int bytes) {
    static decltype(&sqlite3_result_error) real;
    ForwardNoResult(&real, "sqlite3_result_error", context, message, bytes);
}

void sqlite3_result_int(sqlite3_context* context, int value) {
    static decltype(&sqlite3_result_int) real;
    ForwardNoResult(&real, "sqlite3_result_int", context, value);
}

void sqlite3_result_int64(sqlite3_context* context, sqlite3_int64 value) {
    static decltype(&sqlite3_result_int64) real;
    ForwardNoResult(&real, "sqlite3_result_int64", context, value);
}

void sqlite3_result_value(sqlite3_context* context, sqlite3_value* value) {
    static decltype(&sqlite3_result_value) real;
    ForwardNoResult(&real, "sqlite3_result_value", context, value);
}

sqlite3_value* sqlite3_column_value(sqlite3_stmt* statement, int column) {
    static decltype(&sqlite3_column_value) real;
    return Forward(&real, "sqlite3_column_value", (sqlite3_value*)nullptr, statement, column);
}

// Takes a result code, not a connection, so it can explain an error when there is no handle. The
// fallback text is the same for any code, SQLITE_OK included.
const char* sqlite3_errstr(int code) {
    static decltype(&sqlite3_errstr) real;
    return Forward(&real, "sqlite3_errstr", "the SQLite library cannot be loaded", code);
}

void sqlite3_result_null(sqlite3_context* context) {
    static decltype(&sqlite3_result_null) real;
    ForwardNoResult(&real, "sqlite3_result_null", context);
}

// As with the bind calls, the destructor tells the library whether to copy the text or who frees
// it, and it passes through unchanged.
void sqlite3_result_text(sqlite3_context* context, const char* text, int bytes,
                         void (*destructor)(void*)) {
    static decltype(&sqlite3_result_text) real;
    ForwardNoResult(&real, "sqlite3_result_text", context, text, bytes, destructor);
}
