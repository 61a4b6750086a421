// export: every byte of every record as CSV or JSON, so that import gives
// the same file back: a column or key for each field of the field table,
// in the record layer's text form of the field (userfile/fieldtext.h),
// texts and stamps with a second one for their tails.
#include <cstring>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/users.h"
#include "userfile/fields.h"
#include "userfile/fieldtext.h"

namespace {

const size_t RecordRoom = 4096;  // more than the longest record in either format


char* PutString(char* p, const std::string& text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// A field's value; in JSON with the quotes its form needs. A text's
// characters go out converted and quoted for the format; every other form
// is the record layer's own. A text's tail is left to the caller, which
// puts the column or key between.
char* PutValue(char* p, const RecordField& f, const UserRecord& r, bool json) {
    if (FieldHasTail(f)) {
        const char* at = (const char*)FieldBytes(f, r);
        return json ? PutJsonText(p, at, f.Size) : PutCsvText(p, at, f.Size);
    }
    bool quoted = json && !FieldFormIsNumber(f, r);
    if (quoted) *p++ = '"';
    p = PutFieldForm(p, f, r);
    if (quoted) *p++ = '"';
    return p;
}

// The JSON keys of each field and its tail, made once: ,"Name": and ,"NameTail":"
std::vector<std::string> JsonKey, JsonTailKey;

void MakeJsonKeys() {
    JsonKey.resize(RecordFieldCount);
    JsonTailKey.resize(RecordFieldCount);
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        JsonKey[i] = std::string(",\"") + RecordFields[i].Name + "\":";
        JsonTailKey[i] = std::string(",\"") + RecordFields[i].Name + TailSuffix + "\":\"";
    }
}

// The record number's column names the texts' encoding, which follows the
// locale, so that import reads them back under any locale.
void CsvHeader(bool withPasswords) {
    OutString(TextIsUtf8 ? "Record (UTF-8)" : "Record (CP437)");
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& f = RecordFields[i];
        bool leftOut = f.Secret && !withPasswords;
        OutChar(',');
        OutString(f.Name);
        if (leftOut) OutString(LeftOutSuffix);
        if (FieldHasTail(f)) {
            OutChar(',');
            OutString(f.Name);
            OutString(TailSuffix);
            if (leftOut) OutString(LeftOutSuffix);
        }
    }
    OutChar('\n');
}

void CsvRecord(unsigned long number, const UserRecord& r, bool withPasswords) {
    char* p = PutUnsigned(OutReserve(RecordRoom), number);
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& f = RecordFields[i];
        *p++ = ',';
        if (f.Secret && !withPasswords) {
            if (FieldHasTail(f)) *p++ = ',';
            continue;
        }
        p = PutValue(p, f, r, false);
        if (FieldHasTail(f)) {
            *p++ = ',';
            p = PutFieldTail(p, f, r);
        }
    }
    *p++ = '\n';
    OutAdvance(p);
}

// The bytes after the last whole record: a row of its own, the hex in the
// second column, the others empty.
void CsvTrailing(const std::string& trailing) {
    OutString("trailing,");
    OutHex((const unsigned char*)trailing.data(), trailing.size());
    for (size_t i = 1; i < RecordFieldCount; ++i) OutString(FieldHasTail(RecordFields[i]) ? ",," : ",");
    OutString(",\n");
}

void JsonRecord(unsigned long number, const UserRecord& r, bool withPasswords, bool first) {
    char* p = OutReserve(RecordRoom);
    const char* start = first ? "\n{\"Record\":" : ",\n{\"Record\":";
    size_t n = std::strlen(start);
    std::memcpy(p, start, n);
    p = PutUnsigned(p + n, number);
    for (size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& f = RecordFields[i];
        if (f.Secret && !withPasswords) continue;
        p = PutValue(PutString(p, JsonKey[i]), f, r, true);
        if (FieldHasTail(f)) {
            p = PutFieldTail(PutString(p, JsonTailKey[i]), f, r);
            *p++ = '"';
        }
    }
    *p++ = '}';
    OutAdvance(p);
}

}  // namespace

int ExportCommand(const UsersOptions& options) {
    RecordScan scan;
    if (!BeginScan(&scan, options.Path)) return ExitProblems;
    if (int code = SelectInScan(&scan, options.Where, "")) {
        EndScan(&scan);
        return code;
    }
    bool json = options.Format == FormatJson;
    MakeJsonKeys();
    // The bytes after the last record belong to no caller: an export of
    // the callers a --where picks leaves them out.
    std::string trailing = options.Where.empty() ? TrailingBytes(&scan) : "";
    if (json) {
        OutString("{\"Format\":\"sysop-users export\",\"Passwords\":");
        OutString(options.WithPasswords ? "\"included\"" : "\"left out\"");
        OutString(",\"Trailing\":\"");
        OutHex((const unsigned char*)trailing.data(), trailing.size());
        OutString("\",\"Records\":[");
    } else {
        CsvHeader(options.WithPasswords);
    }
    bool first = true;
    while (const UserRecord* r = NextRecord(&scan)) {
        if (json)
            JsonRecord(scan.Number, *r, options.WithPasswords, first);
        else
            CsvRecord(scan.Number, *r, options.WithPasswords);
        first = false;
    }
    if (json)
        OutString("\n]}\n");
    else if (!trailing.empty())
        CsvTrailing(trailing);
    int code = ScanOutcome(scan, options.Path);
    EndScan(&scan);
    return code ? code : FinishOutput(ExitDone);
}
