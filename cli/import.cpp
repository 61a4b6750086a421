// import: a new caller file from an export, or from a spreadsheet edited
// from one. Every value must be storable exactly as written, and the file
// must be shaped as an export is (each column or key once, values of the
// types the export gives them); every problem is reported with its line
// (CSV) or element (JSON) and field, and the new file appears only when
// all records are good: the records go into a temporary file beside it,
// which takes the new name at the end. An interrupt, terminate or hang-up
// signal removes that temporary file; one that a kill left behind is named
// when the next import finds it.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "cli/users.h"
#include "system/files.h"
#include "system/signalcleanup.h"
#include "userfile/cp437.h"
#include "userfile/fields.h"
#include "userfile/fieldtext.h"
#include "userfile/problems.h"
#include "userfile/write.h"

namespace {

struct Import {
    std::string From;         // the export read
    std::string Place;        // "line" or "element"
    int Out = -1;             // the temporary file
    unsigned long Records = 0;
    unsigned long Errors = 0, Warnings = 0;
    bool PasswordsLeftOut = false;
    std::string Trailing;     // bytes after the last record
    bool HasTrailing = false;
    unsigned long TrailingLine = 0;  // CSV: the line of the trailing row
    std::vector<UserRecord> Block;
    unsigned long Written = 0;  // records in the temporary file so far
    bool WriteFailed = false;
    bool ReadFailed = false;  // a read of the export failed: what came is not all of it
};

// Says a problem; where 0 names no line or element (a JSON key of the
// whole export).
void Report(Import* in, bool error, unsigned long where, const std::string& field, const std::string& message) {
    ++(error ? in->Errors : in->Warnings);
    // What a cut-off input looks like to the parser is not a fault of the
    // export; the read error is said instead.
    if (in->ReadFailed) return;
    std::string text = where ? in->Place + " " + std::to_string(where) + ": " : "";
    if (!field.empty()) text += field + ": ";
    std::fprintf(stderr, "sysop-users: %s: %s%s%s\n", in->From.c_str(), error ? "" : "warning: ", text.c_str(),
                 message.c_str());
}

// A value as a message shows it: its first 40 bytes, control bytes as ?.
std::string Shown(const std::string& value) {
    std::string shown = value.substr(0, 40);
    for (char& c : shown)
        if ((unsigned char)c < 32 || c == 127) c = '?';
    return value.size() > 40 ? shown + "..." : shown;
}

void FlushBlock(Import* in) {
    if (!WriteNewRecords(in->Out, in->Written + 1, in->Block.data(), unsigned(in->Block.size())))
        in->WriteFailed = true;
    in->Written += in->Block.size();
    in->Block.clear();
}

// Text as written into CP437 bytes; false when a character has none.
bool DecodeText(const std::string& text, bool utf8, std::string* bytes) {
    if (!utf8) {
        *bytes = text;
        return true;
    }
    return Utf8TextToCp437(text, bytes);
}

bool IsNumberKind(const RecordField& f) { return !FieldHasTail(f) && f.Kind != FieldOpaque; }

// Stores one field's value (and a text's tail) into record, the text
// converted from UTF-8 first when utf8; the message of what cannot be
// stored, or "" when it was. A number refused names the value, which may
// be far out of range or no number at all.
std::string StoreField(const RecordField& f, const std::string& value, const std::string& tail, bool utf8,
                       UserRecord* record) {
    std::string decoded;
    if (FieldHasTail(f)) {
        if (!DecodeText(value, utf8, &decoded)) return "a character that code page 437 does not have";
        return ParseFieldForm(f, decoded, tail, record);
    }
    std::string problem = ParseFieldForm(f, value, tail, record);
    if (!problem.empty() && IsNumberKind(f)) problem += ": " + Shown(value);
    return problem;
}

// Takes a finished record: its warnings, then into the block.
void AddRecord(Import* in, unsigned long where, const UserRecord& record, bool good) {
    ++in->Records;
    RecordProblem problems[MaxRecordProblems];
    unsigned n = FindRecordProblems(record, problems);
    for (unsigned i = 0; i < n; ++i) Report(in, false, where, problems[i].Field, ProblemText(problems[i].Kind));
    if (in->Records == MaxRecordNumber + 1)
        Report(in, false, where, "", "more than 65535 records; the board numbers no more");
    if (!good || in->Errors) return;
    in->Block.push_back(record);
    if (in->Block.size() == 728) FlushBlock(in);
}

// ---- CSV: RFC 4180, read a block at a time.

struct CsvReader {
    int File = -1;
    char Buffer[1 << 16];
    unsigned Fill = 0, Next = 0;
    unsigned long Line = 1;  // the line the reader stands on
    bool Ended = false;
    bool* ReadFailed = nullptr;  // set when a read fails, which also ends the input
};

int CsvByte(CsvReader* r) {
    if (r->Next == r->Fill) {
        if (r->Ended) return -1;
        int got = FileRead(r->File, r->Buffer, sizeof r->Buffer);
        r->Fill = got < 0 ? 0 : unsigned(got);
        r->Next = 0;
        if (got < 0) *r->ReadFailed = true;
        if (r->Fill == 0) {
            r->Ended = true;
            return -1;
        }
    }
    return (unsigned char)r->Buffer[r->Next++];
}

int CsvPeek(CsvReader* r) {
    int c = CsvByte(r);
    if (c >= 0) --r->Next;
    return c;
}

// Reads one row into fields; false at the end of the input. *malformed is
// set for a quote that does not close or stray characters after one.
bool CsvRow(CsvReader* r, std::vector<std::string>* fields, bool* malformed) {
    fields->clear();
    *malformed = false;
    if (CsvPeek(r) < 0) return false;
    std::string field;
    for (;;) {
        int c = CsvByte(r);
        if (c == '"' && field.empty()) {
            for (;;) {
                c = CsvByte(r);
                if (c < 0) {
                    *malformed = true;
                    break;
                }
                if (c == '\n') ++r->Line;
                if (c == '"') {
                    if (CsvPeek(r) == '"') {
                        CsvByte(r);
                        field += '"';
                        continue;
                    }
                    break;
                }
                field += char(c);
            }
            c = CsvByte(r);
            if (c != ',' && c != '\r' && c != '\n' && c >= 0) *malformed = true;
        }
        if (c == ',') {
            fields->push_back(field);
            field.clear();
            continue;
        }
        if (c < 0 || c == '\n' || (c == '\r' && CsvPeek(r) == '\n')) {
            if (c == '\r') CsvByte(r);
            if (c >= 0) ++r->Line;
            fields->push_back(field);
            return true;
        }
        field += char(c);
    }
}

// The column of each field (and of each text's tail); -1 when missing.
struct CsvColumns {
    std::vector<int> Of = std::vector<int>(RecordFieldCount, -1);
    std::vector<int> TailOf = std::vector<int>(RecordFieldCount, -1);
    int Record = -1;
    size_t Count = 0;  // cells of the header, which every row must have
    int Utf8 = -1;     // the texts' encoding the header declares: 1 UTF-8, 0 CP437, -1 none
};

const char RecordColumn[] = "Record";

// "NameTail" for field i, made once: the JSON reader asks for each record.
const std::string& TailName(size_t i) {
    static std::vector<std::string> names;
    if (names.empty())
        for (size_t k = 0; k < RecordFieldCount; ++k) names.push_back(std::string(RecordFields[k].Name) + TailSuffix);
    return names[i];
}

// The field a column or key names: its index with *tail false, the index
// of the field whose tail it is with *tail true, or -1.
int FieldNamed(const std::string& name, bool* tail) {
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        *tail = false;
        if (name == RecordFields[i].Name) return int(i);
        *tail = true;
        if (FieldHasTail(RecordFields[i]) && name == TailName(i)) return int(i);
    }
    *tail = false;
    return -1;
}

bool EndsWith(const std::string& text, const char* ending) {
    size_t n = std::strlen(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

bool SameAscii(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// Takes a cell of the header into the columns; false, with the problem
// said, when it cannot be taken. The record number's column says the
// texts' encoding, "Record (UTF-8)" or "Record (CP437)"; an export made
// before it did is plain "Record", and the locale says.
bool TakeHeaderCell(Import* in, const std::string& cell, int c, CsvColumns* columns) {
    int* slot = nullptr;
    bool leftOut = false;
    std::string name = cell;
    if (cell.compare(0, std::strlen(RecordColumn), RecordColumn) == 0 &&
        (cell.size() == std::strlen(RecordColumn) ||
         (cell.size() >= 9 && cell[6] == ' ' && cell[7] == '(' && cell.back() == ')'))) {
        name = RecordColumn;
        slot = &columns->Record;
        if (cell.size() > std::strlen(RecordColumn)) {
            std::string encoding = cell.substr(8, cell.size() - 9);
            if (SameAscii(encoding, "UTF-8"))
                columns->Utf8 = 1;
            else if (SameAscii(encoding, "CP437"))
                columns->Utf8 = 0;
            else {
                Report(in, true, 1, cell, "not an encoding import reads (UTF-8 or CP437)");
                return false;
            }
        }
    }
    if (!slot) {
        // A secret column left out says so after its name.
        bool tail;
        int field = FieldNamed(cell, &tail);
        name = cell;
        if (field < 0 && EndsWith(cell, LeftOutSuffix)) {
            field = FieldNamed(cell.substr(0, cell.size() - std::strlen(LeftOutSuffix)), &tail);
            leftOut = field >= 0 && RecordFields[field].Secret;
            if (leftOut)
                name = cell.substr(0, cell.size() - std::strlen(LeftOutSuffix));
            else
                field = -1;
        }
        if (field >= 0) slot = tail ? &columns->TailOf[field] : &columns->Of[field];
    }
    if (!slot) {
        Report(in, false, 1, cell, "not a column of an export; ignored");
        return true;
    }
    if (*slot >= 0) {
        Report(in, true, 1, name, "a second column of this name");
        return false;
    }
    *slot = c;
    if (leftOut) in->PasswordsLeftOut = true;
    return true;
}

// The row whose record number is "trailing": the bytes after the last
// whole record, as hex in the Name column (where export puts it, so it
// moves with that column), every other cell empty.
void TakeTrailingRow(Import* in, unsigned long line, const std::vector<std::string>& row, const CsvColumns& columns) {
    if (in->HasTrailing) {
        Report(in, true, line, "", "a second trailing row");
        return;
    }
    in->HasTrailing = true;
    in->TrailingLine = line;
    size_t hexAt = size_t(columns.Of[0]);
    bool alone = !row[hexAt].empty();
    for (size_t c = 0; c < row.size(); ++c)
        if (c != hexAt && int(c) != columns.Record && !row[c].empty()) alone = false;
    if (!alone)
        Report(in, true, line, "", "a trailing row has the hex of the bytes in its Name column and nothing else");
    else if (!ParseHexBytes(row[hexAt], &in->Trailing) || in->Trailing.size() >= RecordSize)
        Report(in, true, line, "", "malformed hex of the trailing bytes");
}

bool ReadCsv(Import* in, int file) {
    static CsvReader reader;
    reader = CsvReader();
    reader.File = file;
    reader.ReadFailed = &in->ReadFailed;
    in->Place = "line";
    std::vector<std::string> row;
    bool malformed;
    if (!CsvRow(&reader, &row, &malformed) || malformed) {
        Report(in, true, 1, "", "no header row");
        return false;
    }
    // A spreadsheet may put a byte order mark before the first name.
    if (row[0].compare(0, 3, "\xEF\xBB\xBF") == 0) row[0].erase(0, 3);
    CsvColumns columns;
    columns.Count = row.size();
    for (size_t c = 0; c < row.size(); ++c) TakeHeaderCell(in, row[c], int(c), &columns);
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& f = RecordFields[i];
        if (columns.Of[i] < 0) Report(in, true, 1, f.Name, "missing column");
        if (FieldHasTail(f) && columns.TailOf[i] < 0)
            Report(in, true, 1, std::string(f.Name) + TailSuffix, "missing column");
    }
    if (in->Errors) return false;
    if (in->PasswordsLeftOut) Report(in, false, 1, "Password", "passwords were left out of this export; imported empty");
    bool utf8 = columns.Utf8 < 0 ? TextIsUtf8 : columns.Utf8 == 1;

    for (;;) {
        unsigned long line = reader.Line;
        if (!CsvRow(&reader, &row, &malformed)) break;
        if (row.size() == 1 && row[0].empty()) continue;  // a blank line
        if (malformed) {
            Report(in, true, line, "", "malformed quoting");
            continue;
        }
        // A row of another width has its values under the wrong names.
        if (row.size() != columns.Count) {
            Report(in, true, line, "",
                   std::to_string(row.size()) + " cells where the header has " + std::to_string(columns.Count));
            continue;
        }
        if (columns.Record >= 0 && row[size_t(columns.Record)] == "trailing") {
            TakeTrailingRow(in, line, row, columns);
            continue;
        }
        if (in->HasTrailing) Report(in, true, line, "", "a record after the trailing bytes");
        UserRecord record;
        std::memset(&record, 0, sizeof record);
        bool good = true;
        for (size_t i = 0; i < RecordFieldCount; ++i) {
            const RecordField& f = RecordFields[i];
            if (f.Secret && in->PasswordsLeftOut) continue;
            const std::string& tail = FieldHasTail(f) ? row[size_t(columns.TailOf[i])] : std::string();
            std::string problem = StoreField(f, row[size_t(columns.Of[i])], tail, utf8, &record);
            if (!problem.empty()) {
                Report(in, true, line, f.Name, problem);
                good = false;
            }
        }
        AddRecord(in, line, record, good);
    }
    return true;
}

// ---- JSON: parsed one record at a time, each dropped once stored. What
// import does not read (values under other keys, a record's nested values)
// is dropped as it is parsed, never held.

using Json = nlohmann::json;

// What the export gives each kind of field: a string, a number, or (a
// privilege) either.
const char* ExpectedType(const RecordField& f) {
    if (f.Kind == FieldPrivilege) return "a name or a number";
    return IsNumberKind(f) ? "a number" : "a string";
}

// The value's text as the field's text form reads it; false when its JSON
// type is not one the export gives the field. Numbers of any size come
// as written, so one out of range is refused by its value, never wrapped.
bool JsonFieldText(const RecordField& f, const Json& value, std::string* text) {
    bool number = value.is_number();
    if (value.is_string() && (!IsNumberKind(f) || f.Kind == FieldPrivilege)) {
        *text = value.get<std::string>();
        return true;
    }
    if (!number || !IsNumberKind(f)) return false;
    if (value.is_number_unsigned())
        *text = std::to_string(value.get<uint64_t>());
    else if (value.is_number_integer())
        *text = std::to_string(value.get<int64_t>());
    else
        *text = value.dump();
    return true;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// A record element as the parser left it, with what the parse saw of it:
// keys given twice, and keys whose values were arrays or objects (dropped).
struct JsonElement {
    std::vector<std::string> Keys, Twice, Nested;
};

void JsonRecord(Import* in, const Json& element, const JsonElement& seen) {
    unsigned long where = in->Records + 1;
    UserRecord record;
    std::memset(&record, 0, sizeof record);
    bool good = true;
    if (!element.is_object()) {
        Report(in, true, where, "", "not an object");
        AddRecord(in, where, record, false);
        return;
    }
    for (const std::string& key : seen.Twice) {
        Report(in, true, where, key, "given twice");
        good = false;
    }
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& f = RecordFields[i];
        if (f.Secret && in->PasswordsLeftOut) continue;
        const std::string& tailKey = TailName(i);
        auto value = element.find(f.Name);
        auto tail = element.find(tailKey);
        std::string text, tailText;
        std::string problem, field = f.Name;
        if (Holds(seen.Nested, f.Name))
            problem = std::string("wrong type: ") + ExpectedType(f) + " expected";
        else if (value == element.end())
            problem = "missing field";
        else if (!JsonFieldText(f, *value, &text))
            problem = std::string("wrong type: ") + ExpectedType(f) + " expected";
        else if (FieldHasTail(f) && (Holds(seen.Nested, tailKey) || (tail != element.end() && !tail->is_string()))) {
            field = tailKey;
            problem = "wrong type: a string expected";
        } else if (FieldHasTail(f) && tail == element.end()) {
            field = tailKey;
            problem = "missing field";
        } else {
            if (FieldHasTail(f)) tailText = tail->get<std::string>();
            problem = StoreField(f, text, tailText, true, &record);
        }
        if (!problem.empty()) {
            Report(in, true, where, field, problem);
            good = false;
        }
    }
    for (const std::string& key : seen.Keys) {
        bool tail;
        if (key != RecordColumn && FieldNamed(key, &tail) < 0) Report(in, false, where, key, "not a field of an export; ignored");
    }
    AddRecord(in, where, record, good);
}

// The export's bytes as the parser takes them: an input iterator over the
// same block reader as the CSV's, so no stream library is needed.
struct JsonBytes {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    CsvReader* Reader;  // nullptr for the end

    char operator*() const { return char(CsvPeek(Reader)); }
    JsonBytes& operator++() {
        CsvByte(Reader);
        return *this;
    }
    bool AtEnd() const { return !Reader || CsvPeek(Reader) < 0; }
    bool operator==(const JsonBytes& other) const { return AtEnd() == other.AtEnd(); }
    bool operator!=(const JsonBytes& other) const { return !(*this == other); }
};

// What the parse has seen of the export's outer object.
struct JsonTop {
    bool IsObject = false;
    bool SawFormat = false;
    int RecordsKeys = 0;  // times the key Records came
    std::string Key;      // the key of the outer object being read
    std::vector<std::string> Keys;
    JsonElement Element;  // of the record being read
    std::string ElementKey;
};

// The parser's callback, told of each event at its depth (0 the outer
// object, 1 its keys and values, 2 the records, 3 their keys and values).
// False drops what the event is about.
bool JsonEvent(Import* in, JsonTop* top, int depth, Json::parse_event_t event, Json& parsed) {
    using Event = Json::parse_event_t;
    if (depth == 0) {
        if (event == Event::object_start) top->IsObject = true;
        return event != Event::array_start;
    }
    // Only the first Records is read; a second one is said at its key.
    bool records = top->Key == "Records" && top->RecordsKeys == 1;
    if (depth == 1) {
        if (event == Event::key) {
            top->Key = parsed.get<std::string>();
            if (Holds(top->Keys, top->Key))
                Report(in, true, 0, top->Key, "given twice");
            else
                top->Keys.push_back(top->Key);
            if (top->Key == "Records") ++top->RecordsKeys;
            // Only the records' array is kept in the outer object, and
            // each record is dropped from it once read.
            return top->Key == "Records" && top->RecordsKeys == 1;
        }
        if (event == Event::array_start) return records;
        if (event == Event::array_end) return false;
        if (records) {
            Report(in, true, 0, "Records", "not an array of records");
        } else if (event == Event::value) {
            if (top->Key == "Format") top->SawFormat = parsed == "sysop-users export";
            if (top->Key == "Passwords" && parsed == "left out") {
                in->PasswordsLeftOut = true;
                Report(in, false, 0, "Password", "passwords were left out of this export; imported empty");
            }
            if (top->Key == "Trailing") {
                in->HasTrailing = parsed.is_string() && !parsed.get<std::string>().empty();
                if (!parsed.is_string() || !ParseHexBytes(parsed.get<std::string>(), &in->Trailing) ||
                    in->Trailing.size() >= RecordSize)
                    Report(in, true, 0, "Trailing", "malformed hex of the trailing bytes");
            }
        }
        return false;
    }
    if (!records) return false;
    if (depth == 2) {
        if (event == Event::object_start) {
            top->Element = JsonElement();
            return true;
        }
        if (event == Event::array_start || event == Event::value) {
            JsonRecord(in, Json(), top->Element);  // not an object
            return false;
        }
        if (event == Event::object_end) JsonRecord(in, parsed, top->Element);
        return false;
    }
    if (depth == 3 && event == Event::key) {
        top->ElementKey = parsed.get<std::string>();
        if (Holds(top->Element.Keys, top->ElementKey))
            top->Element.Twice.push_back(top->ElementKey);
        else
            top->Element.Keys.push_back(top->ElementKey);
        return true;
    }
    if (depth == 3 && (event == Event::array_start || event == Event::object_start)) {
        top->Element.Nested.push_back(top->ElementKey);
        return false;
    }
    return true;
}

bool ReadJson(Import* in, int file) {
    in->Place = "element";
    static CsvReader reader;
    reader = CsvReader();
    reader.File = file;
    reader.ReadFailed = &in->ReadFailed;
    JsonTop top;
    Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        return JsonEvent(in, &top, depth, event, parsed);
    };
    try {
        // What the parse builds is dropped piece by piece by the callback.
        Json dropped = Json::parse(JsonBytes{&reader}, JsonBytes{nullptr}, callback);
        (void)dropped;
    } catch (const Json::exception& e) {
        Report(in, true, in->Records + 1, "", std::string("not well-formed JSON: ") + e.what());
        return false;
    }
    if (!top.IsObject || !top.SawFormat || top.RecordsKeys == 0) {
        Report(in, true, 0, "", "not an export of sysop-users (no Format and Records)");
        return false;
    }
    return true;
}

// Gives the finished file the new name, never over a file made meanwhile:
// a hard link fails on an existing name. Where links are not to be had,
// the name is tested just before the rename.
bool TakeName(const std::string& temp, const std::string& target) {
    int linked = FileLink(temp.c_str(), target.c_str());
    if (linked == 0) {
        FileDelete(temp.c_str());
        return true;
    }
    if (linked == -2 && !FileExists(target.c_str())) return FileReplace(temp.c_str(), target.c_str()) == 0;
    return false;
}

// Says why the temporary file could not be made, with why already read
// from the failed call. A temporary file left at the name is held locked
// by the import writing it, so one no import holds was left by an import
// killed before it could remove it (a kill cannot be caught).
int RefuseTemporary(const std::string& temp, const std::string& why) {
    if (!FileExists(temp.c_str()))
        return Refuse(temp, "cannot create the temporary file: " + why + "; nothing written");
    int held = FileOpen(temp.c_str(), OpenReadWrite);
    int locked = held < 0 ? -2 : FileLockRange(held, 0, 0, 0);
    FileClose(held);
    if (locked == -1) return Refuse(temp, "another import is writing this temporary file now; nothing written");
    if (locked == 0)
        return Refuse(temp, "left by an import that was killed before it finished; no import is using it: remove "
                            "it and import again");
    return Refuse(temp, "is in the way of the temporary file (left by an import that was killed?); remove it if "
                        "no import is running, and import again");
}

// Removes the temporary file, or gives it the new name, with the signals
// held off until a signal no longer removes it: between the two, a signal
// could remove the name another import has taken meanwhile.
bool GiveUpTemporary(const std::string& temp, const std::string* target) {
    HoldEndingSignals();
    bool named = target && TakeName(temp, *target);
    if (!named) FileDelete(temp.c_str());
    KeepOnSignal();
    AllowEndingSignals();
    return named;
}

}  // namespace

int ImportCommand(const UsersOptions& options) {
    const std::string& target = options.Path;
    if (FileExists(target.c_str())) return Refuse(target, "exists already; import makes only new files");
    int from = FileOpen(options.From.c_str(), OpenRead);
    if (from < 0) return Refuse(options.From, "cannot open");
    std::string temp = target + ".import~";
    Import in;
    in.From = options.From;
    // Made and armed with the signals held off: none can come between, and
    // a name that was not made here is never removed.
    HoldEndingSignals();
    in.Out = FileCreateExclusive(temp.c_str());
    std::string why = in.Out < 0 ? LastFileError() : "";
    bool armed = in.Out >= 0 && RemoveOnSignal(temp.c_str());
    AllowEndingSignals();
    if (in.Out < 0) {
        FileClose(from);
        return RefuseTemporary(temp, why);
    }
    if (!armed) {
        FileDelete(temp.c_str());
        FileClose(in.Out);
        FileClose(from);
        return Refuse(temp, "name too long to remove on a signal; nothing written");
    }
    // Held while the import runs, so the next one can tell it from one left by a kill.
    FileLockRange(in.Out, 0, 0, 0);
    if (options.Format == FormatJson)
        ReadJson(&in, from);
    else
        ReadCsv(&in, from);
    FileClose(from);
    if (in.ReadFailed) {
        GiveUpTemporary(temp, nullptr);
        FileClose(in.Out);
        return Refuse(options.From, "read error; nothing written");
    }
    FlushBlock(&in);
    if (in.HasTrailing && in.Errors == 0) {
        if (!WriteTrailingBytes(in.Out, uint32_t(in.Written), in.Trailing)) in.WriteFailed = true;
        Report(&in, false, in.TrailingLine, in.TrailingLine ? "" : "Trailing",
               "the file ends in part of a record, as the exported one did");
    }
    bool refused = in.Errors || (options.Strict && in.Warnings);
    bool saved = !refused && !in.WriteFailed && FileSync(in.Out) == 0;
    bool named = GiveUpTemporary(temp, saved ? &target : nullptr);
    FileClose(in.Out);
    if (saved && !named) return Refuse(target, "could not take its name (made meanwhile?); nothing written");
    if (!saved) {
        if (refused)
            return Refuse(target, CountOf(in.Errors, "problem", "problems") +
                                      (options.Strict && in.Warnings
                                           ? ", " + CountOf(in.Warnings, "warning", "warnings") + " (--strict)"
                                           : "") +
                                      "; nothing written");
        return Refuse(target, "cannot write the new file; nothing written");
    }
    SyncDirectoryOf(target.c_str());
    OutString("imported " + CountOf(in.Records, "record", "records") + " into " + target + "\n");
    return FinishOutput(ExitDone);
}
