// check: reads the whole file and lists every problem the board or the
// editor could trip on. The record problems are the record layer's; the
// file-wide ones (length, count, names held twice) are seen here.
#include <cstdio>
#include <string>
#include <unordered_map>

#include "cli/output.h"
#include "cli/users.h"
#include "userfile/problems.h"

namespace {

// A name as two records are told apart: ASCII case folded.
std::string NameKey(const UserRecord& r) {
    // The key takes only the bytes TextLength counts, so whatever follows the text in the field
    // can't make two equal names differ.
    std::string key(r.Name, TextLength(r.Name, sizeof r.Name));
    // Only a to z are folded; bytes outside ASCII stay as they are, so names that differ in the
    // case of an accented letter count as different.
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return key;
}

void Problem(const std::string& path, unsigned long record, const std::string& text) {
    OutString(path);
    // Record 0 stands for the file as a whole, and the line then goes out without a record number.
    if (record) {
        OutString(": record ");
        OutUnsigned(record);
    }
    OutString(": ");
    OutString(text);
    OutChar('\n');
}

}  // namespace

int CheckCommand(const UsersOptions& options) {
    RecordScan scan;
    if (!BeginScan(&scan, options.Path)) return ExitProblems;
    const std::string& path = options.Path;
    unsigned long problems = 0;
    std::unordered_map<std::string, unsigned long> names;
    while (const UserRecord* r = NextRecord(&scan)) {
        RecordProblem found[MaxRecordProblems];
        unsigned n = FindRecordProblems(*r, found);
        for (unsigned i = 0; i < n; ++i) {
            std::string text = std::string(found[i].Field) + ": " + ProblemText(found[i].Kind);
            char detail[32];
            if (found[i].Kind == ProblemControlByte) {
                std::snprintf(detail, sizeof detail, " (byte %u)", unsigned(found[i].Value));
                text += detail;
            }
            if (found[i].Kind == ProblemPrivilegeOff) text += " (" + std::to_string(found[i].Value) + ")";
            Problem(path, scan.Number, text);
        }
        problems += n;
        std::string key = NameKey(*r);
        // Records with no name would all share the empty key and be reported as duplicates of each
        // other; their own problems are already counted above.
        if (key.empty()) continue;
        // emplace leaves an existing entry alone, so the first holder stays: if records 3, 7 and 9
        // share a name, 7 and 9 each report record 3, which makes two problems.
        auto held = names.emplace(key, scan.Number);
        if (!held.second) {
            Problem(path, scan.Number, "Name: also held by record " + std::to_string(held.first->second));
            ++problems;
        }
    }
    // After the loop the number of the last record read serves as the count.
    unsigned long records = scan.Number;
    if (scan.ReadFailed) {
        Problem(path, 0, "read error after record " + std::to_string(records));
        ++problems;
    } else if (scan.Length % RecordSize) {
        // Reached only when no read failed, so a broken-off scan gets the read error alone.
        unsigned long left = (unsigned long)(scan.Length % RecordSize);
        Problem(path, 0, "ends in " + (left == 1 ? std::string("1 byte that is") : std::to_string(left) + " bytes that are") +
                             " no whole record");
        ++problems;
    }
    if (records > MaxRecordNumber) {
        Problem(path, 0, std::to_string(records) + " records, more than the 65535 the board can number");
        ++problems;
    }
    EndScan(&scan);
    OutString(CountOf(records, "record", "records") + ", ");
    OutString(problems ? CountOf(problems, "problem", "problems") + "\n" : "no problems\n");
    return FinishOutput(problems ? ExitProblems : ExitDone);
}
