// import: a new caller file from an export, or from a spreadsheet edited
// from one. Every value must be storable exactly as written; every problem
// is reported with its line (CSV) or element (JSON) and field, and the new
// file appears only when all records are good: the records go into a
// temporary file beside it, which takes the new name at the end.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "cli/users.h"
#include "userfile/cp437.h"
#include "system/files.h"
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
    std::vector<UserRecord> Block;
    unsigned long Written = 0;  // records in the temporary file so far
    bool WriteFailed = false;
    bool ReadFailed = false;  // a read of the export failed: what came is not all of it
};

void Report(Import* in, bool error, unsigned long where, const std::string& field, const std::string& message) {
    ++(error ? in->Errors : in->Warnings);
    // What a cut-off input looks like to the parser is not a fault of the
    // export; the read error is said instead.
    if (in->ReadFailed) return;
    std::string text = in->Place + " " + std::to_string(where) + ": ";
    if (!field.empty()) text += field + ": ";
    std::fprintf(stderr, "sysop-users: %s: %s%s%s\n", in->From.c_str(), error ? "" : "warning: ", text.c_str(),
                 message.c_str());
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
    bytes->clear();
    for (size_t i = 0; i < text.size();) {
        size_t used;
        int c = Utf8ToCp437(text.data() + i, text.size() - i, &used);
        if (c < 0) return false;
        bytes->push_back(char(c));
        i += used;
    }
    return true;
}

// Stores one field's value (and a text's tail) into record, the text
// converted from UTF-8 first when utf8; the message of what cannot be
// stored, or "" when it was.
std::string StoreField(const RecordField& f, const std::string& value, const std::string& tail, bool utf8,
                       UserRecord* record) {
    std::string decoded;
    if (FieldHasTail(f)) {
        if (!DecodeText(value, utf8, &decoded)) return "a character that code page 437 does not have";
        return ParseFieldForm(f, decoded, tail, record);
    }
    return ParseFieldForm(f, value, tail, record);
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
};

const char LeftOutSuffix[] = " (left out)";  // CSV header of a secret column left out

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
    std::vector<bool> known(row.size(), false);
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& f = RecordFields[i];
        for (size_t c = 0; c < row.size(); ++c) {
            std::string name = row[c];
            bool leftOut = f.Secret && name.size() > std::strlen(LeftOutSuffix) &&
                           name.compare(name.size() - std::strlen(LeftOutSuffix), std::string::npos, LeftOutSuffix) == 0;
            if (leftOut) name.resize(name.size() - std::strlen(LeftOutSuffix));
            if (name == f.Name) {
                columns.Of[i] = int(c);
                known[c] = true;
                if (leftOut) in->PasswordsLeftOut = true;
            }
            if (FieldHasTail(f) && name == std::string(f.Name) + TailSuffix) {
                columns.TailOf[i] = int(c);
                known[c] = true;
            }
        }
        if (columns.Of[i] < 0) Report(in, true, 1, f.Name, "missing column");
        if (FieldHasTail(f) && columns.TailOf[i] < 0)
            Report(in, true, 1, std::string(f.Name) + TailSuffix, "missing column");
    }
    for (size_t c = 0; c < row.size(); ++c) {
        if (row[c] == "Record") {
            columns.Record = int(c);
            known[c] = true;
        }
        if (!known[c]) Report(in, false, 1, row[c], "not a column of an export; ignored");
    }
    if (in->Errors) return false;
    if (in->PasswordsLeftOut) Report(in, false, 1, "Password", "passwords were left out of this export; imported empty");

    for (;;) {
        unsigned long line = reader.Line;
        if (!CsvRow(&reader, &row, &malformed)) break;
        if (row.size() == 1 && row[0].empty()) continue;  // a blank line
        if (malformed) {
            Report(in, true, line, "", "malformed quoting");
            continue;
        }
        if (columns.Record >= 0 && size_t(columns.Record) < row.size() && row[size_t(columns.Record)] == "trailing") {
            std::string hex = row.size() > 1 ? row[columns.Record == 0 ? 1 : 0] : "";
            if (!ParseHexBytes(hex, &in->Trailing) || in->Trailing.size() >= RecordSize)
                Report(in, true, line, "", "malformed hex of the trailing bytes");
            continue;
        }
        if (!in->Trailing.empty()) Report(in, true, line, "", "a record after the trailing bytes");
        UserRecord record;
        std::memset(&record, 0, sizeof record);
        bool good = true;
        for (size_t i = 0; i < RecordFieldCount; ++i) {
            const RecordField& f = RecordFields[i];
            if (f.Secret && in->PasswordsLeftOut) continue;
            size_t c = size_t(columns.Of[i]);
            size_t t = FieldHasTail(f) ? size_t(columns.TailOf[i]) : 0;
            if (c >= row.size() || t >= row.size()) {
                Report(in, true, line, f.Name, "missing column");
                good = false;
                continue;
            }
            std::string problem = StoreField(f, row[c], FieldHasTail(f) ? row[t] : "", TextIsUtf8, &record);
            if (!problem.empty()) {
                Report(in, true, line, f.Name, problem);
                good = false;
            }
        }
        AddRecord(in, line, record, good);
    }
    return true;
}

// ---- JSON: parsed one record at a time, each dropped once stored.

using Json = nlohmann::json;

bool JsonValueText(const Json& value, std::string* text) {
    if (value.is_string()) {
        *text = value.get<std::string>();
        return true;
    }
    if (value.is_number_integer()) {
        *text = std::to_string(value.get<long long>());
        return true;
    }
    return false;
}

void JsonRecord(Import* in, const Json& element) {
    unsigned long where = in->Records + 1;
    UserRecord record;
    std::memset(&record, 0, sizeof record);
    bool good = true;
    if (!element.is_object()) {
        Report(in, true, where, "", "not an object");
        AddRecord(in, where, record, false);
        return;
    }
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& f = RecordFields[i];
        if (f.Secret && in->PasswordsLeftOut) continue;
        std::string tailKey = std::string(f.Name) + TailSuffix;
        auto value = element.find(f.Name);
        auto tail = element.find(tailKey);
        std::string text, tailText;
        std::string problem;
        if (value == element.end())
            problem = "missing field";
        else if (FieldHasTail(f) && tail == element.end())
            problem = "missing field " + tailKey;
        else if (!JsonValueText(*value, &text) || (FieldHasTail(f) && !value->is_string()))
            problem = "wrong type";
        else if (FieldHasTail(f) && !JsonValueText(*tail, &tailText))
            problem = "wrong type of " + tailKey;
        else
            problem = StoreField(f, text, tailText, true, &record);
        if (!problem.empty()) {
            Report(in, true, where, f.Name, problem);
            good = false;
        }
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

bool ReadJson(Import* in, int file) {
    in->Place = "element";
    static CsvReader reader;
    reader = CsvReader();
    reader.File = file;
    reader.ReadFailed = &in->ReadFailed;
    std::string topKey;
    bool sawFormat = false;
    Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key) topKey = parsed.get<std::string>();
        if (depth == 1 && event == Json::parse_event_t::value) {
            if (topKey == "Format") sawFormat = parsed == "sysop-users export";
            if (topKey == "Passwords" && parsed == "left out") {
                in->PasswordsLeftOut = true;
                Report(in, false, 0, "Password", "passwords were left out of this export; imported empty");
            }
            if (topKey == "Trailing" && (!parsed.is_string() || !ParseHexBytes(parsed.get<std::string>(), &in->Trailing) ||
                                         in->Trailing.size() >= RecordSize))
                Report(in, true, 0, "Trailing", "malformed hex of the trailing bytes");
        }
        if (depth == 2 && topKey == "Records" &&
            (event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end ||
             event == Json::parse_event_t::value)) {
            JsonRecord(in, parsed);
            return false;
        }
        return true;
    };
    try {
        Json top = Json::parse(JsonBytes{&reader}, JsonBytes{nullptr}, callback);
        if (!top.is_object() || !sawFormat || !top.contains("Records")) {
            Report(in, true, 0, "", "not an export of sysop-users (no Format and Records)");
            return false;
        }
    } catch (const Json::exception& e) {
        Report(in, true, in->Records + 1, "", std::string("not well-formed JSON: ") + e.what());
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

}  // namespace

int ImportCommand(const UsersOptions& options) {
    const std::string& target = options.Path;
    if (FileExists(target.c_str())) return Refuse(target, "exists already; import makes only new files");
    int from = FileOpen(options.From.c_str(), OpenRead);
    if (from < 0) return Refuse(options.From, "cannot open");
    std::string temp = target + ".import~";
    Import in;
    in.From = options.From;
    in.Out = FileCreateExclusive(temp.c_str());
    if (in.Out < 0) {
        FileClose(from);
        return Refuse(temp, "cannot create the temporary file (is another import running?)");
    }
    if (options.Format == FormatJson)
        ReadJson(&in, from);
    else
        ReadCsv(&in, from);
    FileClose(from);
    if (in.ReadFailed) {
        FileClose(in.Out);
        FileDelete(temp.c_str());
        return Refuse(options.From, "read error; nothing written");
    }
    FlushBlock(&in);
    if (!in.Trailing.empty() && in.Errors == 0) {
        if (!WriteTrailingBytes(in.Out, uint32_t(in.Written), in.Trailing)) in.WriteFailed = true;
        Report(&in, false, in.Records, "", "the file ends in part of a record, as the exported one did");
    }
    bool refused = in.Errors || (options.Strict && in.Warnings);
    bool saved = !refused && !in.WriteFailed && FileSync(in.Out) == 0;
    FileClose(in.Out);
    if (saved && !TakeName(temp, target)) {
        FileDelete(temp.c_str());
        return Refuse(target, "could not take its name (made meanwhile?); nothing written");
    }
    if (!saved) {
        FileDelete(temp.c_str());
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
