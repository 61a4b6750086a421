// export: every byte of every record as CSV or JSON, so that import gives
// the same file back. Text fields come as their characters plus the bytes
// behind the zero in hex (trailing zeros left off); opaque bytes as hex.
#include <cstring>

#include "cli/fields.h"
#include "cli/output.h"
#include "cli/users.h"
#include "userfile/fields.h"

namespace {

const size_t RecordRoom = 4096;  // more than the longest record in either format

// The bytes behind a text's zero, without the zeros at the end.
char* PutTail(char* p, const unsigned char* field, size_t size) {
    size_t length = TextLength((const char*)field, size);
    if (length >= size) return p;
    size_t end = size;
    while (end > length + 1 && field[end - 1] == 0) --end;
    return PutHex(p, field + length + 1, end - length - 1);
}

char* PutString(char* p, const std::string& text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// A field's value; in JSON with the quotes its type needs. A text's tail
// is left to the caller, which puts the column or key between.
char* PutValue(char* p, const ExportField& f, const unsigned char* bytes, bool json) {
    const unsigned char* at = bytes + f.Offset;
    unsigned word = unsigned(at[0] | (at[1] << 8));
    switch (f.Kind) {
    case TextKind: return json ? PutJsonText(p, (const char*)at, f.Size) : PutCsvText(p, (const char*)at, f.Size);
    case HexKind:
        if (json) *p++ = '"';
        p = PutHex(p, at, f.Size);
        if (json) *p++ = '"';
        return p;
    case WordKind: return PutUnsigned(p, word);
    case SignedKind: return PutSigned(p, int16_t(word));
    case PrivilegeKind:
        if (const char* name = PrivilegeName(int16_t(word))) {
            if (json) *p++ = '"';
            size_t n = std::strlen(name);
            std::memcpy(p, name, n);
            p += n;
            if (json) *p++ = '"';
            return p;
        }
        return PutSigned(p, int16_t(word));
    }
    return p;
}

// The JSON keys of each field and its tail, made once: ,"Name": and ,"NameTail":"
std::string JsonKey[32], JsonTailKey[32];

void MakeJsonKeys() {
    for (size_t i = 0; i < ExportFieldCount; ++i) {
        JsonKey[i] = std::string(",\"") + ExportFields[i].Name + "\":";
        JsonTailKey[i] = std::string(",\"") + ExportFields[i].Name + TailSuffix + "\":\"";
    }
}

void CsvHeader(bool withPasswords) {
    OutString("Record");
    for (size_t i = 0; i < ExportFieldCount; ++i) {
        const ExportField& f = ExportFields[i];
        bool leftOut = f.Secret && !withPasswords;
        OutChar(',');
        OutString(f.Name);
        if (leftOut) OutString(LeftOutSuffix);
        if (f.Kind == TextKind) {
            OutChar(',');
            OutString(f.Name);
            OutString(TailSuffix);
            if (leftOut) OutString(LeftOutSuffix);
        }
    }
    OutString("\r\n");
}

void CsvRecord(unsigned long number, const UserRecord& r, bool withPasswords) {
    const unsigned char* bytes = (const unsigned char*)&r;
    char* p = PutUnsigned(OutReserve(RecordRoom), number);
    for (size_t i = 0; i < ExportFieldCount; ++i) {
        const ExportField& f = ExportFields[i];
        *p++ = ',';
        if (f.Secret && !withPasswords) {
            if (f.Kind == TextKind) *p++ = ',';
            continue;
        }
        p = PutValue(p, f, bytes, false);
        if (f.Kind == TextKind) {
            *p++ = ',';
            p = PutTail(p, bytes + f.Offset, f.Size);
        }
    }
    *p++ = '\r';
    *p++ = '\n';
    OutAdvance(p);
}

// The bytes after the last whole record: a row of its own, the hex in the
// second column, the others empty.
void CsvTrailing(const std::string& trailing) {
    OutString("trailing,");
    OutHex((const unsigned char*)trailing.data(), trailing.size());
    for (size_t i = 1; i < ExportFieldCount; ++i) OutString(ExportFields[i].Kind == TextKind ? ",," : ",");
    OutString(",\r\n");
}

void JsonRecord(unsigned long number, const UserRecord& r, bool withPasswords, bool first) {
    const unsigned char* bytes = (const unsigned char*)&r;
    char* p = OutReserve(RecordRoom);
    const char* start = first ? "\n{\"Record\":" : ",\n{\"Record\":";
    size_t n = std::strlen(start);
    std::memcpy(p, start, n);
    p = PutUnsigned(p + n, number);
    for (size_t i = 0; i < ExportFieldCount; ++i) {
        const ExportField& f = ExportFields[i];
        if (f.Secret && !withPasswords) continue;
        p = PutValue(PutString(p, JsonKey[i]), f, bytes, true);
        if (f.Kind == TextKind) {
            p = PutTail(PutString(p, JsonTailKey[i]), bytes + f.Offset, f.Size);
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
    std::string trailing = options.Where.empty() ? TrailingBytes(scan) : "";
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
