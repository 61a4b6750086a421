// sysop-users: the caller file from the shell, for scripts and cron. The
// command line is read here; each subcommand lives in a file of its own
// and reads and writes the file through the record layer.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>

#include "cli/output.h"
#include "cli/users.h"
#include "system/environment.h"
#include "userfile/privilege.h"
#include "userfile/stamp.h"

#ifndef SYSOP_VERSION
#define SYSOP_VERSION "1.0"
#endif

namespace {

const char* const Description =
    "sysop-users: list, export, import, check, sweep and purge a bulletin board's caller file.\n"
    "Exit status: 0 done, 1 problems found or refused, 2 usage error.";

void AddFileOption(CLI::App* command, UsersOptions* options) {
    command->add_option("-f,--file", options->Path, "the caller file (default user.bbs)");
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "sysop-users: %s\nRun with --help for more information.\n", message.c_str());
    return ExitUsage;
}

// "1984-03-05" as the day number a stamp of that day has; false when the
// text is no such day within the years stamps hold (1980 to 2079).
bool ParseDate(const std::string& text, uint16_t* day) {
    int year, month, dayOfMonth;
    char end;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &dayOfMonth, &end) != 3) return false;
    if (year < 1980 || year > 2079 || month < 1 || month > 12) return false;
    char stamp[DateStampSize];
    std::snprintf(stamp, sizeof stamp, "%02d %.3s %02d  00:00:00", dayOfMonth, MonthTable[month - 1].Name,
                  year % 100);
    StampDate date;
    if (!ReadStampDate(stamp, &date)) return false;
    *day = DayNumber(stamp);
    return true;
}

const std::map<std::string, OutputFormat> TableFormats = {
    {"table", FormatTable}, {"csv", FormatCsv}, {"json", FormatJson}};
const std::map<std::string, OutputFormat> DataFormats = {{"csv", FormatCsv}, {"json", FormatJson}};

}  // namespace

int main(int argc, char** argv) {
    UsersOptions options;
    CLI::App app{Description, "sysop-users"};
    app.set_version_flag("--version", "sysop-users " SYSOP_VERSION);
    app.require_subcommand(1);
    app.fallthrough(false);

    CLI::App* list = app.add_subcommand("list", "one line per record, filtered, as a table, CSV or JSON");
    AddFileOption(list, &options);
    list->add_option("--format", options.Format, "table (80 columns, the default), csv or json")
        ->transform(CLI::CheckedTransformer(TableFormats));
    list->add_flag("--marked", options.Filters.Marked, "only records marked deleted");
    list->add_flag("--unmarked", options.Filters.Unmarked, "only records not marked");
    list->add_option("--name", options.Filters.Name,
                     "name holds PATTERN (part of the name, ? any one character, case ignored)");
    list->add_option("--city", options.Filters.City, "city holds PATTERN, as --name");
    std::string privilege;
    CLI::Option* privilegeOption =
        list->add_option("--privilege", privilege, "privilege LEVEL: Twit, Disgrace, Normal, Priveleged, Extra, Sysop or a number");
    unsigned olderThan = 0;
    CLI::Option* olderOption = list->add_option("--older-than", olderThan,
                                                "last call more than DAYS ago (no date is never old)")
                                   ->check(CLI::Range(0u, 65535u));
    std::string since;
    CLI::Option* sinceOption = list->add_option("--since", since, "last call on or after DATE (YYYY-MM-DD)");

    CLI::App* exporting = app.add_subcommand("export", "every field of every record, to import back byte for byte");
    AddFileOption(exporting, &options);
    options.Format = FormatTable;
    exporting->add_option("--format", options.Format, "csv (the default) or json")
        ->transform(CLI::CheckedTransformer(DataFormats));
    exporting->add_flag("--with-passwords", options.WithPasswords, "include the passwords (left out otherwise)");

    CLI::App* importing = app.add_subcommand("import", "make a new caller file (-f NEW) from an export");
    AddFileOption(importing, &options);
    importing->add_option("--from", options.From, "the export to read")->required();
    importing->add_option("--format", options.Format, "csv or json (by default json for a name ending .json)")
        ->transform(CLI::CheckedTransformer(DataFormats));
    importing->add_flag("--strict", options.Strict, "refuse what check would call a problem, too");

    CLI::App* check = app.add_subcommand("check", "list every problem of the file");
    AddFileOption(check, &options);

    CLI::App* sweep = app.add_subcommand("sweep", "mark old callers deleted as the editor's O does (a dry run without --apply)");
    AddFileOption(sweep, &options);
    unsigned days = 0;
    sweep->add_option("--older-than", days, "mark callers whose last call is more than DAYS ago (2 to 32767)")
        ->required()
        ->check(CLI::Range(2u, 32767u));
    sweep->add_flag("--apply", options.Apply, "write the marks (only the changed records)");

    CLI::App* purge = app.add_subcommand("purge", "the editor's purge of the marked records");
    AddFileOption(purge, &options);
    purge->add_flag("--yes", options.Yes, "purge without asking");

    CLI::App* unpurge = app.add_subcommand("unpurge", "put purged records back at the end of the user file");
    AddFileOption(unpurge, &options);
    unpurge->add_option("--from", options.From, "the old-records file (default: the user file's STEM.old)");
    CLI::Option* nameOption = unpurge->add_option("--name", options.Name, "the records whose name holds PATTERN");
    CLI::Option* recordOption =
        unpurge->add_option("--record", options.Records, "record N of the old-records file (may be repeated)");
    nameOption->excludes(recordOption);
    unpurge->add_flag("--allow-duplicate", options.AllowDuplicate, "add a name the user file holds already");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? ExitDone : ExitUsage;
    }

    ListFilters& filters = options.Filters;
    if (filters.Marked && filters.Unmarked) return UsageError("--marked and --unmarked exclude each other");
    if (privilegeOption->count()) {
        filters.HasPrivilege = true;
        if (!PrivilegeByName(privilege.c_str(), &filters.Privilege)) {
            char* end;
            long level = std::strtol(privilege.c_str(), &end, 10);
            if (privilege.empty() || *end || level < -32768 || level > 32767)
                return UsageError("--privilege: no level named " + privilege);
            filters.Privilege = int16_t(level);
        }
    }
    filters.HasOlderThan = olderOption->count() > 0;
    filters.OlderThan = uint16_t(olderThan);
    if (sinceOption->count()) {
        filters.HasSince = true;
        if (!ParseDate(since, &filters.SinceDay)) return UsageError("--since: not a date from 1980-01-01 to 2079-12-31: " + since);
    }
    options.Days = uint16_t(days);
    if (unpurge->parsed() && !nameOption->count() && !recordOption->count())
        return UsageError("unpurge: give --name PATTERN or --record N");
    if (exporting->parsed() && options.Format == FormatTable) options.Format = FormatCsv;

    TextIsUtf8 = LocaleIsUtf8();
    WriteDateStamp(TodayStamp);
    if (list->parsed()) return ListCommand(options);
    if (exporting->parsed()) return ExportCommand(options);
    if (importing->parsed()) return ImportCommand(options);
    if (check->parsed()) return CheckCommand(options);
    if (sweep->parsed()) return SweepCommand(options);
    if (purge->parsed()) return PurgeCommand(options);
    return UnpurgeCommand(options);
}
