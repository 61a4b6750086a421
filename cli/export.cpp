// export: every byte of every record as CSV or JSON, so that import gives
// the same file back. Text fields come as their characters plus the bytes
// behind the zero in hex (trailing zeros left off); opaque bytes as hex.
#include <cstring>

#include "cli/fields.h"
#include "cli/output.h"
#include "cli/users.h"
#include "userfile/privilege.h"

namespace {

// The bytes behind a text's zero, without the zeros at the end.
void OutTail(const unsigned char* field, size_t size) {
    size_t length = TextLength((const char*)field, size);
    if (length >= size) return;
    size_t end = size;
    while (end > length + 1 && field[end - 1] == 0) --end;
    OutHex(field + length + 1, end - length - 1);
}

void OutField(const ExportField& f, const unsigned char* bytes, bool json) {
    const unsigned char* at = bytes + f.Offset;
    unsigned word = unsigned(at[0] | (at[1] << 8));
    switch (f.Kind) {
    case TextKind:
        if (json)
            OutJsonText((const char*)at, f.Size);
        else
            OutCsvText((const char*)at, f.Size);
        OutChar(',');
        if (json) OutChar('"');
        OutTail(at, f.Size);
        if (json) OutChar('"');
        break;
    case HexKind:
        if (json) OutChar('"');
        OutHex(at, f.Size);
        if (json) OutChar('"');
        break;
    case WordKind: OutUnsigned(word); break;
    case SignedKind: OutSigned(int16_t(word)); break;
    case PrivilegeKind:
        if (const char* name = PrivilegeName(int16_t(word))) {
            if (json) OutChar('"');
            OutString(name);
            if (json) OutChar('"');
        } else {
            OutSigned(int16_t(word));
        }
        break;
    }
}

// A text field takes two columns; in JSON the comma between them is
// followed by the tail's key.
void OutJsonField(const ExportField& f, const unsigned char* bytes) {
    OutString(",\"");
    OutString(f.Name);
    OutString("\":");
    if (f.Kind != TextKind) {
        OutField(f, bytes, true);
        return;
    }
    const unsigned char* at = bytes + f.Offset;
    OutJsonText((const char*)at, f.Size);
    OutString(",\"");
    OutString(f.Name);
    OutString("Tail\":\"");
    OutTail(at, f.Size);
    OutChar('"');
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
    OutUnsigned(number);
    for (size_t i = 0; i < ExportFieldCount; ++i) {
        const ExportField& f = ExportFields[i];
        OutChar(',');
        if (f.Secret && !withPasswords) {
            if (f.Kind == TextKind) OutChar(',');
            continue;
        }
        OutField(f, bytes, false);
    }
    OutString("\r\n");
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
    OutString(first ? "\n{\"Record\":" : ",\n{\"Record\":");
    OutUnsigned(number);
    for (size_t i = 0; i < ExportFieldCount; ++i) {
        const ExportField& f = ExportFields[i];
        if (f.Secret && !withPasswords) continue;
        OutJsonField(f, bytes);
    }
    OutChar('}');
}

}  // namespace

int ExportCommand(const UsersOptions& options) {
    RecordScan scan;
    if (!BeginScan(&scan, options.Path)) return ExitProblems;
    bool json = options.Format == FormatJson;
    std::string trailing = TrailingBytes(scan);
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
    bool failed = scan.ReadFailed;
    EndScan(&scan);
    if (failed) return Refuse(options.Path, "read error");
    return FinishOutput(ExitDone);
}
