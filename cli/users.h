// What the subcommands of sysop-users share: their options, the exit
// codes, the file scan and the messages that name the file.
#ifndef SYSOP_CLI_USERS_H
#define SYSOP_CLI_USERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "userfile/record.h"

struct QueryDatabase;
struct QueryStatement;

const int ExitDone = 0;      // the command did what it was asked
const int ExitProblems = 1;  // it found problems, or refused
const int ExitUsage = 2;     // the command line was wrong

enum OutputFormat { FormatTable, FormatCsv, FormatJson, FormatText, FormatHtml, FormatBulletin };

struct ListFilters {
    bool Marked = false;
    bool Unmarked = false;
    std::string Name;       // find pattern, empty for any
    std::string City;
    bool HasPrivilege = false;
    int16_t Privilege = 0;
    bool HasOlderThan = false;
    uint16_t OlderThan = 0;  // days, the editor's age rule
    bool HasSince = false;
    uint16_t SinceDay = 0;   // DayNumber of the first day that counts
};

// The longest top list a report makes: each place keeps a name and city
// while the file is read, so the memory stays small.
const unsigned MaxTop = 1000;

// Every option of every subcommand; each reads the ones it has.
struct UsersOptions {
    std::string Path = "user.bbs";
    OutputFormat Format = FormatTable;
    ListFilters Filters;
    bool WithPasswords = false;
    std::string From;
    bool Strict = false;
    uint16_t Days = 0;
    bool Apply = false;
    bool All = false;  // sweep's dry run lists every record
    bool Yes = false;
    std::string Name;
    std::vector<unsigned> Records;
    bool AllowDuplicate = false;
    std::string Where;  // an SQL expression over the view callers, empty for none
    std::string Sort;   // an SQL ORDER BY list over the same columns
    std::string Query;  // sql: the query
    std::string Since;        // history: YYYY-MM-DD as given
    std::string PruneBefore;  // history: YYYY-MM-DD, empty when not pruning
    int64_t Run = 0;          // history, undo: 0 for none
    std::vector<int64_t> Ids; // undo: the entries named
    std::string Output;     // report: the file to write, "" for standard output
    unsigned Top = 10;      // report: callers in each top list
    bool NoNames = false;   // report: names and cities left out
    std::vector<std::string> Assignments;  // set: FIELD=VALUE, as given
};

int ListCommand(const UsersOptions& options);
int ExportCommand(const UsersOptions& options);
int ImportCommand(const UsersOptions& options);
int CheckCommand(const UsersOptions& options);
int SweepCommand(const UsersOptions& options);
int PurgeCommand(const UsersOptions& options);
int UnpurgeCommand(const UsersOptions& options);
int SqlCommand(const UsersOptions& options);
int SetCommand(const UsersOptions& options);
int HistoryCommand(const UsersOptions& options);
int UndoCommand(const UsersOptions& options);
int ReportCommand(const UsersOptions& options);

// Writes "sysop-users: PATH: message" to standard error and returns
// ExitProblems.
int Refuse(const std::string& path, const std::string& message);
// "sysop-users: PATH: warning: message" on standard error.
void Warn(const std::string& path, const std::string& message);
// The same with the record number: "PATH: record N: message".
void Complain(const std::string& path, unsigned long record, const std::string& message);

// Reading a caller file from start to end in large blocks, records and
// then the bytes after the last whole one, without holding the file; or,
// with a selection, only the records a --where picks, in its --sort.
struct RecordScan {
    int File = -1;
    int64_t Length = 0;
    unsigned long Number = 0;  // the record Next returned last
    bool ReadFailed = false;   // a read failed, or the file ended before its length said
    QueryDatabase* Query = nullptr;      // with a selection
    QueryStatement* Selection = nullptr;
    std::string QueryError;    // the selection failed as it ran: SQLite's message
};

// Opens path for reading; false (with the message said) when it cannot be.
bool BeginScan(RecordScan* scan, const std::string& path);
// Makes the scan go through the records where selects, in the order of
// sort, when either is given. ExitDone, or the exit code after the message
// was said: ExitUsage for an expression SQLite will not take (nothing
// else is written), ExitProblems when the query cannot be started.
int SelectInScan(RecordScan* scan, const std::string& where, const std::string& sort);
// The next whole record, or nullptr at the end; scan->Number is its number.
const UserRecord* NextRecord(RecordScan* scan);
// Back to the start of the same open file, its length read again, for a
// second pass (a selection runs again); false when the length cannot be
// read.
bool RestartScan(RecordScan* scan);
// After the last record: the exit code the command ends with, the message
// said, what was written so far thrown away when the selection failed as
// it ran (ExitUsage). ExitDone when the scan went well.
int ScanOutcome(const RecordScan& scan, const std::string& path);
// The bytes after the last whole record (fewer than 180); "" with
// ReadFailed set when they could not be read.
std::string TrailingBytes(RecordScan* scan);
void EndScan(RecordScan* scan);

// True when every record of path reads, as a command that writes many
// records finds out before it writes one rather than leave the file half
// done; otherwise false after "read error; " and outcome (what was not
// done) is said, or the message of a file that cannot be opened.
bool ReadsWhole(const std::string& path, const std::string& outcome);

// Opens the caller file at path for reading and writing, finishing first
// the files of an earlier purge stopped after its swap (and saying so on
// standard error, with *finished set when given). The handle, or -1 with
// the message said when the file cannot be opened or those files cannot
// take their names.
int OpenForWriting(const std::string& path, bool* finished = nullptr);

// Asks question on standard error with " [y/N] " after it; true when the
// line typed is y, Y or yes.
bool AnsweredYes(const std::string& question);

struct Journal;
// Attaches the journal of the user file at path and begins
// the run of one command done as action.
void BeginJournal(Journal* journal, const std::string& path, const char* action);
// Ends the run, with a warning on standard error when some change written
// is not journaled.
void EndJournal(Journal* journal, const std::string& path);
// The same warning.
void WarnNotJournaled(const Journal& journal, const std::string& path);

// Flushes standard output; ExitProblems with a message when it failed.
int FinishOutput(int code);

#endif
