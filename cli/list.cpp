// list: one line per record, filtered, as a table that fits the terminal,
// CSV or JSON. Ages, names and privileges come from the record layer's own
// rules, so a listing agrees with what the editor shows and finds; --where
// and --sort are the query language's, whose DaysSince is the age
// --older-than uses.
#include <cstdio>

#include "cli/output.h"
#include "cli/table.h"
#include "cli/users.h"
#include "system/environment.h"
#include "userfile/find.h"
#include "userfile/fields.h"
#include "userfile/stamp.h"

namespace {

// Each test is skipped while its filter is unset, and the first one that fails rejects the record,
// so the filters combine as AND. An empty Name or City pattern counts as unset. MeasureTable and
// ListCommand both call this, which keeps the measured rows and the printed rows the same set.
bool Passes(const UserRecord& r, const ListFilters& f) {
    bool marked = Word(r.Flags) & DeletedFlag;
    if ((f.Marked && !marked) || (f.Unmarked && marked)) return false;
    if (!f.Name.empty() && !NameMatches(f.Name.c_str(), r.Name, sizeof r.Name)) return false;
    if (!f.City.empty() && !NameMatches(f.City.c_str(), r.City, sizeof r.City)) return false;
    if (f.HasPrivilege && SignedWord(r.Privilege) != f.Privilege) return false;
    // Strictly more days than asked: with OlderThan 30, a call 30 days ago is rejected and one 31
    // days ago passes.
    if (f.HasOlderThan && DaysBetween(r.LastCalled, TodayStamp) <= f.OlderThan) return false;
    // The day itself counts, since only a smaller day number is rejected.
    if (f.HasSince && DayNumber(r.LastCalled) < f.SinceDay) return false;
    return true;
}

void OutIsoDate(const StampDate& d) {
    // Each digit is cut out by division, so 1984 gives 1, 9, 8, 4, and month 3 gives 0, 3. The
    // array has no terminating NUL, which is why its size goes out with it.
    char text[10] = {char('0' + d.Year / 1000), char('0' + d.Year / 100 % 10), char('0' + d.Year / 10 % 10),
                     char('0' + d.Year % 10), '-', char('0' + d.Month / 10), char('0' + d.Month % 10), '-',
                     char('0' + d.Day / 10), char('0' + d.Day % 10)};
    OutBytes(text, sizeof text);
}

// The names stand in the order CsvRow writes its values; a column added or moved here has to
// change there too.
const char CsvHeader[] =
    "Record,Name,City,Privilege,LastCalled,DaysSince,TimesCalled,Credit,Debit,MsgArea,FileArea,Marked\n";

// The record does not carry its own number, so the caller passes the scan's. A value that is
// absent still gets its comma, which keeps later columns in place.
void CsvRow(unsigned long number, const UserRecord& r) {
    OutUnsigned(number);
    OutChar(',');
    OutCsvText(r.Name, sizeof r.Name);
    OutChar(',');
    OutCsvText(r.City, sizeof r.City);
    OutChar(',');
    const char* name = PrivilegeName(SignedWord(r.Privilege));
    if (name)
        OutString(name);
    else
        OutSigned(SignedWord(r.Privilege));
    OutChar(',');
    StampDate date;
    if (ReadStampDate(r.LastCalled, &date)) OutIsoDate(date);
    OutChar(',');
    // Day number 0 means no date and leaves the field empty, so a 0 in this column can only mean
    // an age of zero days.
    if (DayNumber(r.LastCalled)) OutUnsigned(DaysBetween(r.LastCalled, TodayStamp));
    OutChar(',');
    OutUnsigned(Word(r.TimesCalled));
    OutChar(',');
    OutMoney(SignedWord(r.Credit));
    OutChar(',');
    OutMoney(SignedWord(r.Debit));
    OutChar(',');
    OutUnsigned(Word(r.MsgArea));
    OutChar(',');
    OutUnsigned(Word(r.FileArea));
    OutChar(',');
    OutString(Word(r.Flags) & DeletedFlag ? "yes\n" : "no\n");
}

void JsonRow(unsigned long number, const UserRecord& r, bool first) {
    // The separator goes before the object, not after it, so the last row has no trailing comma
    // and no row needs to know whether another follows.
    OutString(first ? "\n{\"Record\":" : ",\n{\"Record\":");
    OutUnsigned(number);
    OutString(",\"Name\":");
    OutJsonText(r.Name, sizeof r.Name);
    OutString(",\"City\":");
    OutJsonText(r.City, sizeof r.City);
    OutString(",\"Privilege\":");
    const char* name = PrivilegeName(SignedWord(r.Privilege));
    // The value's type varies: a level with a name is a JSON string, any other a bare number.
    if (name)
        OutJsonString(name);
    else
        OutSigned(SignedWord(r.Privilege));
    OutString(",\"LastCalled\":");
    StampDate date;
    if (ReadStampDate(r.LastCalled, &date)) {
        OutChar('"');
        OutIsoDate(date);
        OutChar('"');
    } else {
        OutString("null");
    }
    OutString(",\"DaysSince\":");
    if (DayNumber(r.LastCalled))
        OutUnsigned(DaysBetween(r.LastCalled, TodayStamp));
    else
        OutString("null");
    OutString(",\"TimesCalled\":");
    OutUnsigned(Word(r.TimesCalled));
    OutString(",\"Credit\":");
    OutMoney(SignedWord(r.Credit));
    OutString(",\"Debit\":");
    OutMoney(SignedWord(r.Debit));
    OutString(",\"MsgArea\":");
    OutUnsigned(Word(r.MsgArea));
    OutString(",\"FileArea\":");
    OutUnsigned(Word(r.FileArea));
    OutString(Word(r.Flags) & DeletedFlag ? ",\"Marked\":true}" : ",\"Marked\":false}");
}

// The table's columns need the widths of the values shown before the
// first line goes out: a first pass over the file measures them.
bool MeasureTable(RecordScan* scan, const UsersOptions& options, TableLayout* layout) {
    int width = OutputTerminalColumns();
    BeginTableLayout(layout, width > 0 ? width : 80);
    while (const UserRecord* r = NextRecord(scan))
        if (Passes(*r, options.Filters)) MeasureTableRow(layout, scan->Number, *r);
    FitTableLayout(layout);
    // The restart is tried only after a pass without errors; it puts the scan back at the start
    // for ListCommand's printing loop.
    return !scan->ReadFailed && scan->QueryError.empty() && RestartScan(scan);
}

}  // namespace

int ListCommand(const UsersOptions& options) {
    RecordScan scan;
    if (!BeginScan(&scan, options.Path)) return ExitProblems;
    // The other filters still apply to what --where picks: both must hold.
    if (int code = SelectInScan(&scan, options.Where, options.Sort)) {
        EndScan(&scan);
        return code;
    }
    TableLayout layout;
    if (options.Format == FormatTable) {
        if (!MeasureTable(&scan, options, &layout)) {
            // The outcome is taken from the scan before EndScan closes it.
            int code = ScanOutcome(scan, options.Path);
            EndScan(&scan);
            // A failed restart may leave the scan with no error of its own; the code is then 0 and
            // the read error is reported here.
            return code ? code : Refuse(options.Path, "read error");
        }
        OutTableHeader(layout);
    }
    if (options.Format == FormatCsv) OutString(CsvHeader);
    if (options.Format == FormatJson) OutChar('[');
    bool first = true;
    while (const UserRecord* r = NextRecord(&scan)) {
        if (!Passes(*r, options.Filters)) continue;
        if (options.Format == FormatTable) OutTableRow(layout, scan.Number, *r);
        if (options.Format == FormatCsv) CsvRow(scan.Number, *r);
        if (options.Format == FormatJson) JsonRow(scan.Number, *r, first);
        // Cleared only after a record has passed the filters, so skipped records at the start do
        // not cause a leading comma.
        first = false;
    }
    if (options.Format == FormatTable) OutTableLegend(layout);
    // With no rows this still closes a valid empty array.
    if (options.Format == FormatJson) OutString("\n]\n");
    int code = ScanOutcome(scan, options.Path);
    EndScan(&scan);
    return code ? code : FinishOutput(ExitDone);
}
