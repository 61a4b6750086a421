// The view callers: a virtual table whose rows are the records of the open
// caller file, read in large blocks straight from it, each cursor keeping
// only the block it is reading. Its columns are the fields of the record
// layer's field table that are neither secret nor the board's own bytes,
// in file order, with the values the record layer derives from some of
// them right after (the age, the level's name, the delete mark). Record
// number constraints narrow what is read; SQLite checks every row all the
// same, so the narrowing only has to keep every row that could match.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "query/database.h"
#include "userfile/cp437.h"
#include "system/files.h"
#include "userfile/fields.h"

namespace {

enum ColumnSource {
    FromNumber,  // the record's number in the file
    FromField,   // the field's value, by its kind
    AgeOf,       // whole days from the stamp to today, by the mark-old rule
    LevelNameOf, // the privilege level's name, NULL off the table
    MarkOf,      // 1 when the delete mark is set
};

struct ViewColumn {
    std::string Name;
    const RecordField* Field;
    ColumnSource Source;
    const char* Type;
};

// The values derived from a field, each a column after it.
struct DerivedColumn {
    const char* After;
    const char* Name;
    ColumnSource Source;
    const char* Type;
};
const DerivedColumn DerivedColumns[] = {
    {"LastCalled", "DaysSince", AgeOf, "INTEGER"},
    {"Privilege", "PrivilegeName", LevelNameOf, "TEXT"},
    {"Flags", "Marked", MarkOf, "INTEGER"},
};

const char* SqlType(FieldKind kind) {
    switch (kind) {
    case FieldText:
    case FieldStamp: return "TEXT";
    case FieldMoney: return "REAL";  // dollars: cents / 100 compare exactly with a literal such as 1.1
    default: return "INTEGER";
    }
}

const std::vector<ViewColumn>& ViewColumns() {
    static const std::vector<ViewColumn> columns = [] {
        std::vector<ViewColumn> made = {{"Record", nullptr, FromNumber, "INTEGER"}};
        for (size_t i = 0; i < RecordFieldCount; ++i) {
            const RecordField& field = RecordFields[i];
            if (field.Secret || field.ChangedBy == ChangedByNobody) continue;
            made.push_back({field.Name, &field, FromField, SqlType(field.Kind)});
            for (const DerivedColumn& derived : DerivedColumns)
                if (std::strcmp(derived.After, field.Name) == 0)
                    made.push_back({derived.Name, &field, derived.Source, derived.Type});
        }
        return made;
    }();
    return columns;
}

std::string TableDeclaration() {
    std::string sql = "CREATE TABLE x(";
    for (size_t i = 0; i < ViewColumns().size(); ++i)
        sql += (i ? ", " : "") + ViewColumns()[i].Name + " " + ViewColumns()[i].Type;
    return sql + ")";
}

const unsigned BlockRecords = 728;  // about 128 KB per read, as the companion's scan reads

struct CallersTable {
    sqlite3_vtab Base;
    QueryDatabase* Owner;
};

}  // namespace

struct CallersCursor {
    sqlite3_vtab_cursor Base;
    QueryDatabase* Owner;
    CallersCursor* Next;      // in the owner's list of open cursors
    int64_t Number;           // the record the cursor stands on
    int64_t Last;             // the last record it may visit
    bool AtEnd;
    UserRecord* Block;        // BlockCount records from BlockFirst on
    int64_t BlockFirst;
    unsigned BlockCount;
};

namespace {

// Reads the block that holds the cursor's record; false when the read
// failed or fell short of what the file's length promised.
bool LoadBlock(CallersCursor* c) {
    int64_t want = c->Last - c->Number + 1;
    if (want > BlockRecords) want = BlockRecords;
    int bytes = int(want) * int(RecordSize);
    int got = FileReadAt(c->Owner->File, c->Block, unsigned(bytes), (c->Number - 1) * int64_t(RecordSize));
    c->BlockFirst = c->Number;
    c->BlockCount = got < 0 ? 0 : unsigned(got) / RecordSize;
    // An error, or an end before the length the file had when the scan
    // began: the rest was not read.
    return got == bytes;
}

int ReadFailed(CallersCursor* c) {
    sqlite3_vtab* table = c->Base.pVtab;
    sqlite3_free(table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf("read error");
    c->AtEnd = true;
    return SQLITE_IOERR;
}

// Moves onto the cursor's Number, reading its block when needed.
int Arrive(CallersCursor* c) {
    if (c->Number > c->Last) {
        c->AtEnd = true;
        return SQLITE_OK;
    }
    if (c->Number >= c->BlockFirst && c->Number < c->BlockFirst + c->BlockCount) return SQLITE_OK;
    return LoadBlock(c) ? SQLITE_OK : ReadFailed(c);
}

const UserRecord& Current(const CallersCursor* c) { return c->Block[c->Number - c->BlockFirst]; }

int Connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** error) {
    QueryDatabase* owner = (QueryDatabase*)aux;
    owner->Declaring = true;
    int rc = sqlite3_declare_vtab(db, TableDeclaration().c_str());
    owner->Declaring = false;
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    CallersTable* table = (CallersTable*)sqlite3_malloc(sizeof(CallersTable));
    if (!table) return SQLITE_NOMEM;
    std::memset(table, 0, sizeof *table);
    table->Owner = owner;
    *out = &table->Base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* table) {
    sqlite3_free(table);
    return SQLITE_OK;
}

// The operators the plan passes to Filter, three bits each in idxNum.
enum RangeOp { OpEq = 1, OpGt, OpGe, OpLt, OpLe };
const int MaxRangeConstraints = 10;

int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    CallersTable* table = (CallersTable*)vtab;
    int plan = 0, used = 0;
    bool equal = false, bounded = false;
    for (int i = 0; i < info->nConstraint && used < MaxRangeConstraints; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.iColumn != 0) continue;
        int op = 0;
        switch (constraint.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ: op = OpEq; break;
        case SQLITE_INDEX_CONSTRAINT_GT: op = OpGt; break;
        case SQLITE_INDEX_CONSTRAINT_GE: op = OpGe; break;
        case SQLITE_INDEX_CONSTRAINT_LT: op = OpLt; break;
        case SQLITE_INDEX_CONSTRAINT_LE: op = OpLe; break;
        default: continue;
        }
        plan |= op << (3 * used);
        info->aConstraintUsage[i].argvIndex = ++used;
        info->aConstraintUsage[i].omit = 0;  // SQLite checks each row again
        equal = equal || op == OpEq;
        bounded = true;
    }
    int64_t length = FileLength(table->Owner->File);
    double records = length > 0 ? double(length / RecordSize) : 1.0;
    info->idxNum = plan;
    if (equal) {
        info->estimatedRows = 1;
        info->estimatedCost = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    } else {
        info->estimatedRows = sqlite3_int64(bounded ? records / 4 + 1 : records);
        info->estimatedCost = bounded ? records / 4 + 1 : records;
    }
    // The file is read in record order.
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == 0 && !info->aOrderBy[0].desc)
        info->orderByConsumed = 1;
    return SQLITE_OK;
}

int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
    CallersTable* table = (CallersTable*)vtab;
    CallersCursor* c = (CallersCursor*)sqlite3_malloc(sizeof(CallersCursor));
    if (!c) return SQLITE_NOMEM;
    std::memset(c, 0, sizeof *c);
    c->Block = (UserRecord*)sqlite3_malloc(int(BlockRecords * RecordSize));
    if (!c->Block) {
        sqlite3_free(c);
        return SQLITE_NOMEM;
    }
    c->Owner = table->Owner;
    c->AtEnd = true;
    c->Next = table->Owner->Cursors;
    table->Owner->Cursors = c;
    *out = &c->Base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
    CallersCursor* c = (CallersCursor*)cursor;
    for (CallersCursor** link = &c->Owner->Cursors; *link; link = &(*link)->Next)
        if (*link == c) {
            *link = c->Next;
            break;
        }
    sqlite3_free(c->Block);
    sqlite3_free(c);
    return SQLITE_OK;
}

// Narrows [*low, *high] by one constraint "Record op value". A value that
// is not a number (after the column's numeric affinity) narrows nothing:
// SQLite's own check decides those rows.
void Narrow(int op, sqlite3_value* value, int64_t* low, int64_t* high) {
    int type = sqlite3_value_numeric_type(value);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return;
    double v = sqlite3_value_double(value);
    const double Far = 1e15;  // beyond any record number, and exact as a double
    if (v > Far) v = Far;
    if (v < -Far) v = -Far;
    // The whole numbers either side, by hand: floor and ceil would make the
    // editor map the maths library at start for this one use.
    int64_t whole = int64_t(v);  // toward zero, and exact: |v| <= Far
    int64_t below = double(whole) > v ? whole - 1 : whole;
    int64_t above = double(whole) < v ? whole + 1 : whole;
    if (type == SQLITE_INTEGER && std::fabs(v) < Far) below = above = sqlite3_value_int64(value);
    switch (op) {
    case OpEq:
        if (above > *low) *low = above;
        if (below < *high) *high = below;
        break;
    case OpGt:
        if (below + 1 > *low) *low = below + 1;
        break;
    case OpGe:
        if (above > *low) *low = above;
        break;
    case OpLt:
        if (above - 1 < *high) *high = above - 1;
        break;
    case OpLe:
        if (below < *high) *high = below;
        break;
    }
}

int Filter(sqlite3_vtab_cursor* cursor, int plan, const char*, int argc, sqlite3_value** argv) {
    CallersCursor* c = (CallersCursor*)cursor;
    int64_t length = FileLength(c->Owner->File);
    if (length < 0) return ReadFailed(c);
    int64_t low = 1, high = length / RecordSize;
    for (int i = 0; i < argc; ++i) Narrow((plan >> (3 * i)) & 7, argv[i], &low, &high);
    c->Number = low;
    c->Last = high;
    c->AtEnd = false;
    c->BlockCount = 0;
    return Arrive(c);
}

int Next(sqlite3_vtab_cursor* cursor) {
    CallersCursor* c = (CallersCursor*)cursor;
    ++c->Number;
    return Arrive(c);
}

int Eof(sqlite3_vtab_cursor* cursor) { return ((CallersCursor*)cursor)->AtEnd; }

int RowId(sqlite3_vtab_cursor* cursor, sqlite3_int64* id) {
    *id = ((CallersCursor*)cursor)->Number;
    return SQLITE_OK;
}

// A text field's characters, up to its zero, as UTF-8.
void ResultText(sqlite3_context* context, const unsigned char* field, size_t size) {
    char text[36 * 3];
    size_t n = 0;
    for (size_t i = 0; i < size && field[i] && n + 3 <= sizeof text; ++i) n += Cp437ToUtf8(field[i], text + n);
    sqlite3_result_text(context, text, int(n), SQLITE_TRANSIENT);
}

bool TwoDigits(const char* at, int high) {
    return at[0] >= '0' && at[0] <= '9' && at[1] >= '0' && at[1] <= '9' && (at[0] - '0') * 10 + (at[1] - '0') <= high;
}

// A stamp as "YYYY-MM-DD HH:MM:SS", so that text order is time order and
// SQLite's date functions read it; NULL for a stamp that holds no date. A
// time of day that does not read as one counts as midnight.
void ResultStamp(sqlite3_context* context, const char* stamp) {
    StampDate date;
    if (!ReadStampDate(stamp, &date)) {
        sqlite3_result_null(context);
        return;
    }
    const char* time = stamp + 11;
    bool hasTime = TwoDigits(time, 23) && time[2] == ':' && TwoDigits(time + 3, 59) && time[5] == ':' &&
                   TwoDigits(time + 6, 59);
    char text[20];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %.8s", date.Year, date.Month, date.Day,
                  hasTime ? time : "00:00:00");
    sqlite3_result_text(context, text, 19, SQLITE_TRANSIENT);
}

int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int index) {
    const CallersCursor* c = (const CallersCursor*)cursor;
    const ViewColumn& column = ViewColumns()[size_t(index)];
    if (column.Source == FromNumber) {
        sqlite3_result_int64(context, c->Number);
        return SQLITE_OK;
    }
    const UserRecord& record = Current(c);
    const RecordField& field = *column.Field;
    const unsigned char* bytes = FieldBytes(field, record);
    switch (column.Source) {
    case AgeOf:
        if (DayNumber((const char*)bytes) == 0)
            sqlite3_result_null(context);
        else
            sqlite3_result_int(context, DaysBetween((const char*)bytes, c->Owner->Today));
        break;
    case LevelNameOf:
        if (const char* name = PrivilegeName(int(FieldWord(field, record))))
            sqlite3_result_text(context, name, -1, SQLITE_STATIC);
        else
            sqlite3_result_null(context);
        break;
    case MarkOf: sqlite3_result_int(context, (FieldWord(field, record) & DeletedFlag) ? 1 : 0); break;
    default:
        switch (field.Kind) {
        case FieldText: ResultText(context, bytes, field.Size); break;
        case FieldStamp: ResultStamp(context, (const char*)bytes); break;
        case FieldMoney: sqlite3_result_double(context, double(FieldWord(field, record)) / 100.0); break;
        default: sqlite3_result_int64(context, FieldWord(field, record)); break;
        }
    }
    return SQLITE_OK;
}

sqlite3_module CallersModule() {
    sqlite3_module module;
    std::memset(&module, 0, sizeof module);
    // No xCreate: the view exists on every connection without a CREATE,
    // which the authorizer would refuse anyway.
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

}  // namespace

bool AddCallersView(QueryDatabase* db, std::string* error) {
    static const sqlite3_module module = CallersModule();
    if (sqlite3_create_module_v2(db->Db, "callers", &module, db, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db->Db);
        return false;
    }
    if (db->ViewCount < MaxReadableViews) db->Views[db->ViewCount++] = "callers";
    return true;
}

const UserRecord* CursorRecord(const QueryDatabase* db, int64_t number) {
    for (const CallersCursor* c = db->Cursors; c; c = c->Next)
        if (!c->AtEnd && c->Number == number && number >= c->BlockFirst && number < c->BlockFirst + c->BlockCount)
            return &Current(c);
    return nullptr;
}
