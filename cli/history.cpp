// history: the journal's entries, newest first, as a table, CSV or JSON,
// and --prune-before to remove the old ones. Values are the journal's
// forms of the fields, which are export's; the password's show as ***
// unless --with-passwords.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/users.h"
#include "journal/history.h"
#include "journal/journal.h"
#include "system/environment.h"
#include "system/files.h"
#include "userfile/cp437.h"

namespace {

// Prints a journal's entries in one of three forms, or removes those before a given date.
// HistoryCommand attaches the journal, then either hands it to Prune or opens it, reads the
// filtered entries into a vector and passes that to Table, Csv or Json. Each of the three asks
// Hidden before showing a field's values, so a new form has to ask it too. Table and Csv convert
// text to the board's code page, while Json quotes it as the journal holds it. Every return of
// HistoryCommand detaches the journal first.
const char* const Masked = "***";

// A negative Field marks an entry about a whole record. That test has to come first, as it keeps
// the index into RecordFields from going below zero.
bool Hidden(const JournalEntry& e, bool withPasswords) {
    return e.Field >= 0 && RecordFields[e.Field].Secret && !withPasswords;
}

// UTF-8 from the journal as the terminal takes it: converted back to the
// board's bytes when the output is not UTF-8.
void OutJournalText(const std::string& utf8, int columns, bool pad) {
    std::string bytes;
    // Text with a character the code page lacks is passed on unconverted, so the entry still
    // shows.
    if (!Utf8TextToCp437(utf8, &bytes)) bytes = utf8;
    int used = OutText(bytes.data(), bytes.size(), '?', columns);
    // Padding is worked out from the columns printed, not from the bytes: 3 columns used of 8
    // leave 5.
    if (pad) OutPadding(columns - used);
}

void OutCsvJournalText(const std::string& utf8) {
    std::string bytes;
    // Same fallback as the table's, but with no column limit.
    if (!Utf8TextToCp437(utf8, &bytes)) bytes = utf8;
    OutCsvText(bytes.data(), bytes.size());
}

std::string WholeRecord(const JournalEntry& e) {
    return e.Removed ? "record removed" : "record added";
}

void Table(const std::vector<JournalEntry>& entries, bool withPasswords) {
    OutString("    Id Time (UTC)        Who      Action     Recd Name             Change\n");
    for (const JournalEntry& e : entries) {
        char line[80];
        // Keeps the date and the minutes: 2024-05-01T12:34:56Z becomes 2024-05-01 12:34. A time
        // under 16 characters is shown as it stands, since substr throws when its start lies past
        // the end.
        std::string time = e.Time.size() >= 16 ? e.Time.substr(0, 10) + " " + e.Time.substr(11, 5) : e.Time;
        std::snprintf(line, sizeof line, "%6lld %-17s ", (long long)e.Id, time.c_str());
        OutString(line);
        OutJournalText(e.Who, 8, true);
        OutChar(' ');
        OutJournalText(e.Action, 8, true);
        std::snprintf(line, sizeof line, " %6u ", e.Record);
        OutString(line);
        OutJournalText(e.Name, 16, true);
        OutChar(' ');
        if (e.Field < 0) {
            OutString(WholeRecord(e));
        } else {
            OutString(RecordFields[e.Field].Name);
            OutChar(' ');
            if (Hidden(e, withPasswords)) {
                OutString("*** -> ***");
            } else {
                // Not padded, as nothing after the values has to line up.
                OutJournalText(ValueText(e.Old), 72, false);
                OutString(" -> ");
                OutJournalText(ValueText(e.New), 72, false);
            }
        }
        OutChar('\n');
    }
}

void Csv(const std::vector<JournalEntry>& entries, bool withPasswords) {
    // Eleven columns; each branch below has to fill the same number.
    OutString("Id,Run,Time,Who,Program,Action,Record,Name,Field,Old,New\r\n");
    for (const JournalEntry& e : entries) {
        OutUnsigned((unsigned long)e.Id);
        OutChar(',');
        OutUnsigned((unsigned long)e.Run);
        OutChar(',');
        OutString(e.Time);
        OutChar(',');
        OutCsvJournalText(e.Who);
        OutChar(',');
        OutCsvJournalText(e.Program);
        OutChar(',');
        OutCsvJournalText(e.Action);
        OutChar(',');
        OutUnsigned(e.Record);
        OutChar(',');
        OutCsvJournalText(e.Name);
        OutChar(',');
        if (e.Field >= 0) {
            OutString(RecordFields[e.Field].Name);
            OutChar(',');
            if (Hidden(e, withPasswords)) {
                OutString(Masked);
                OutChar(',');
                OutString(Masked);
            } else {
                OutCsvJournalText(ValueText(e.Old));
                OutChar(',');
                OutCsvJournalText(ValueText(e.New));
            }
        } else {
            // The comma after Name is already out, so two more leave Field, Old and New empty and
            // the row still has eleven cells.
            OutString(",,");
        }
        OutString("\r\n");
    }
}

void Json(const std::vector<JournalEntry>& entries, bool withPasswords) {
    OutChar('[');
    bool first = true;
    for (const JournalEntry& e : entries) {
        // The separator goes before an element, so none is left hanging after the last.
        std::string o = first ? "\n" : ",\n";
        first = false;
        o += "{\"Id\":" + std::to_string(e.Id) + ",\"Run\":" + std::to_string(e.Run) + ",\"Time\":" +
             JsonQuoted(e.Time) + ",\"Who\":" + JsonQuoted(e.Who) + ",\"Program\":" + JsonQuoted(e.Program) +
             ",\"Action\":" + JsonQuoted(e.Action) + ",\"Record\":" + std::to_string(e.Record) +
             ",\"Name\":" + JsonQuoted(e.Name);
        if (e.Field < 0) {
            // A whole-record entry keeps the three keys with null values, so all objects have the
            // same keys.
            o += ",\"Field\":null,\"Old\":null,\"New\":null}";
        } else if (Hidden(e, withPasswords)) {
            o += ",\"Field\":" + JsonQuoted(RecordFields[e.Field].Name) + ",\"Old\":\"***\",\"New\":\"***\"}";
        } else {
            o += ",\"Field\":" + JsonQuoted(RecordFields[e.Field].Name) + ",\"Old\":" + ValueJson(e.Old) +
                 ",\"New\":" + ValueJson(e.New) + "}";
        }
        OutString(o);
    }
    // With no entries first is still true and the output is [] on one line.
    OutString(first ? "]\n" : "\n]\n");
}

int Prune(Journal* journal, const UsersOptions& options) {
    if (!JournalOpenExisting(journal, true))
        return Refuse(options.Path, "no journal to prune: " + JournalName(*journal) + " " + journal->Problem);
    long count;
    // This pass, with true, only counts, so that the question below can give the number and a
    // refusal leaves the journal as it was.
    if (!PruneJournal(journal, options.PruneBefore, true, &count))
        return Refuse(JournalName(*journal), journal->Problem);
    // Nothing to remove counts as success, and no question is asked.
    if (count == 0) {
        OutString("no entries before " + options.PruneBefore + "\n");
        return FinishOutput(ExitDone);
    }
    if (!options.Yes) {
        // Without a terminal nobody can answer, so the command refuses instead of taking piped
        // input for a reply.
        if (!InputIsTerminal()) return Refuse(options.Path, "prune asks first; with no terminal, give --yes");
        if (!AnsweredYes("Remove " + std::to_string(count) + " entries before " + options.PruneBefore + " from " +
                         journal->Path + "?"))
            return Refuse(journal->Path, "not pruned");
    }
    // The pass that removes. It sets count again, so the message below gives this pass's number,
    // not the one asked about.
    if (!PruneJournal(journal, options.PruneBefore, false, &count)) return Refuse(journal->Path, journal->Problem);
    OutString("removed " + std::to_string(count) + " entries before " + options.PruneBefore + " from " +
              journal->Path + "\n");
    return FinishOutput(ExitDone);
}

}  // namespace

int HistoryCommand(const UsersOptions& options) {
    Journal journal;
    JournalAttach(&journal, options.Path, "sysop-users");
    int code;
    if (!options.PruneBefore.empty()) {
        code = Prune(&journal, options);
        // Prune returns from several places; detaching here covers them all.
        JournalDetach(&journal);
        return code;
    }
    if (!JournalOpenExisting(&journal, false)) {
        // The message is made before the detach because it reads the journal's name and problem.
        code = Refuse(options.Path, "no journal: " + JournalName(journal) + " " + journal.Problem);
        JournalDetach(&journal);
        return code;
    }
    HistoryFilter filter;
    // The first record number given, or 0 when there is none.
    filter.Record = options.Records.empty() ? 0 : uint32_t(options.Records[0]);
    filter.NamePattern = options.Name;
    filter.Run = options.Run;
    filter.Since = options.Since;
    std::vector<JournalEntry> entries;
    if (!ReadHistory(&journal, filter, &entries)) {
        code = Refuse(journal.Path, journal.Problem);
        JournalDetach(&journal);
        return code;
    }
    // The entries are in the vector by now, so the journal is not kept attached while output is
    // written.
    JournalDetach(&journal);
    if (options.Format == FormatCsv)
        Csv(entries, options.WithPasswords);
    else if (options.Format == FormatJson)
        Json(entries, options.WithPasswords);
    else  // the table; the command line takes no other format for history
        Table(entries, options.WithPasswords);
    return FinishOutput(ExitDone);
}
