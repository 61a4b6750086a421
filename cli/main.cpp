// sysop-users: the caller file from the shell, for scripts and cron. The
// command line is read here, with getopt_long (a parser built on iostreams
// would double the resident memory of a listing); each subcommand lives in
// a file of its own and reads and writes through the record layer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/users.h"
#include "system/locale.h"
#include "userfile/fields.h"
#include "userfile/stamp.h"

#ifndef SYSOP_VERSION
// Has to be a string literal, because --version joins it to the program name at compile time. A
// build may define its own value.
#define SYSOP_VERSION "1.0"
#endif

namespace {

const char* const ProgramHelp =
    "usage: sysop-users COMMAND [-f PATH] [OPTIONS]\n"
    "Lists, exports, imports, checks, sweeps, purges, changes and reports on a\n"
    "bulletin board's caller file (user.bbs unless -f PATH is given), by the same rules as\n"
    "the editor sysop.\n"
    "\n"
    "commands:\n"
    "  list      one line per record, filtered, as a table, CSV or JSON\n"
    "  export    every field of every record, for import to give back byte for byte\n"
    "  import    make a new caller file from an export\n"
    "  check     list every problem of the file\n"
    "  sweep     mark old callers as the editor's O does (a dry run without --apply)\n"
    "  purge     the editor's purge of the marked records\n"
    "  unpurge   put purged records back at the end of the user file\n"
    "  sql       one read-only SQL query over the view callers\n"
    "  set       change fields of chosen records (a dry run without --apply)\n"
    "  history   the journal of every change, who made it and when\n"
    "  undo      undo changes of the journal\n"
    "  report    counts, ages and top callers as text, JSON, a web page or a bulletin\n"
    "\n"
    "  --help     show this text; COMMAND --help shows a command's options\n"
    "  --version  show the version\n"
    "Exit status: 0 done, 1 problems found or refused, 2 usage error.\n";

// Kept apart from the Help texts because ShowCommandHelp prints it for every command, between the
// usage line and the command's own options.
const char* const FileHelp = "  -f, --file PATH     the caller file (default user.bbs)\n";

// Run is more than the function to call: main and ReadFormat compare it to tell which command they
// are dealing with, so two commands cannot share one function without sharing those rules.
struct Command {
    const char* Name;
    int (*Run)(const UsersOptions&);
    const char* Usage;
    const char* Help;  // the options after -f
};

// The position of an entry matters: main uses the same index into Uses, so a command added,
// removed or moved here needs the same change there.
const Command Commands[] = {
    {"list", ListCommand, "list [-f PATH] [--format table|csv|json] [filters] [--sort ORDER]",
     "  --format FORMAT     table (the default: as wide as the terminal, 80\n"
     "                      columns into a file or pipe), csv or json\n"
     "  --where EXPR        an SQL expression over the columns of the view callers\n"
     "                      (see sql --help), e.g. 'TimesCalled > 100 AND UploadedK = 0'\n"
     "  --sort ORDER        an SQL ORDER BY list over the same columns, e.g.\n"
     "                      'DaysSince DESC, Name'; file order otherwise\n"
     "  --marked            only records marked deleted\n"
     "  --unmarked          only records not marked\n"
     "  --name PATTERN      name holds PATTERN: part of the name, ? any one\n"
     "                      character, ASCII case ignored (the editor's find)\n"
     "  --city PATTERN      city holds PATTERN, the same way\n"
     "  --privilege LEVEL   Twit, Disgrace, Normal, Priveleged, Extra, Sysop or a number\n"
     "  --older-than DAYS   last call more than DAYS ago (no date is never old)\n"
     "  --since DATE        last call on or after DATE (YYYY-MM-DD)\n"
     "The filters and --where combine: a record is listed when all of them hold.\n"},
    {"export", ExportCommand, "export [-f PATH] [--format csv|json] [--with-passwords] [--where EXPR]",
     "  --format FORMAT     csv (the default) or json\n"
     "  --with-passwords    include the passwords, left out otherwise\n"
     "  --where EXPR        only the records EXPR picks (an SQL expression over the\n"
     "                      view callers, see sql --help)\n"},
    {"import", ImportCommand, "import --from FILE [--format csv|json] [--strict] -f NEW",
     "  --from FILE         the export to read\n"
     "  --format FORMAT     csv or json (json by default for a name ending .json)\n"
     "  --strict            refuse what check would call a problem, too\n"
     "NEW must not exist; nothing is written unless every record is good.\n"},
    {"check", CheckCommand, "check [-f PATH]",
     "Lists every problem and exits 1, or prints \"N records, no problems\".\n"},
    {"sweep", SweepCommand, "sweep [-f PATH] --older-than DAYS [--apply | --all]",
     "  --older-than DAYS   mark callers whose last call is more than DAYS ago,\n"
     "                      2 to 32767, spared with credit or as Sysop\n"
     "  --apply             write the marks; without it a dry run lists the\n"
     "                      records it would mark or unmark, and why\n"
     "  --all               the dry run lists every record: to be marked, marked\n"
     "                      already, to be unmarked or spared, and why\n"},
    {"purge", PurgeCommand, "purge [-f PATH] [--yes]",
     "  --yes               purge without asking (needed with no terminal)\n"},
    {"unpurge", UnpurgeCommand, "unpurge [-f PATH] [--from STEM.old] (--name PATTERN | --record N ...)",
     "  --from FILE         the old-records file (default: the user file's STEM.old)\n"
     "  --name PATTERN      the records whose name holds PATTERN\n"
     "  --record N          record N of the old-records file (may be repeated)\n"
     "  --allow-duplicate   add a name the user file holds already\n"
     "Without --from, callers that earlier purges removed are found in the journal too.\n"},
    {"history", HistoryCommand,
     "history [-f PATH] [--record N | --name PATTERN] [--run N] [--since YYYY-MM-DD] [--format table|csv|json]",
     "  --record N          the entries of the caller who is record N now\n"
     "  --name PATTERN      the entries whose caller's name holds PATTERN\n"
     "  --run N             the entries of run N (one command)\n"
     "  --since DATE        entries on or after DATE (YYYY-MM-DD, UTC)\n"
     "  --format FORMAT     table (the default), csv or json\n"
     "  --with-passwords    show the password's values, *** otherwise\n"
     "  --prune-before DATE remove the entries made before DATE (YYYY-MM-DD, UTC)\n"
     "  --yes               prune without asking (needed with no terminal)\n"},
    {"undo", UndoCommand, "undo [-f PATH] (ID ... | --run N)",
     "  ID ...              the entries to undo, as history numbers them\n"
     "  --run N             every entry of run N\n"
     "A field is undone only while it holds the entry's new value; otherwise\n"
     "it is a conflict, left as it is, and the exit status is 1.\n"},
    {"sql", SqlCommand, "sql [-f PATH] [--format table|csv|json] QUERY",
     "  --format FORMAT     table (the default: as wide as the terminal, 80\n"
     "                      columns into a file or pipe), csv or json\n"
     "QUERY is one SELECT (or WITH) over the view callers, one row per record:\n"
     "  Record, Name, City, FirstCalled, TimesCalled, MsgArea, Privilege,\n"
     "  PrivilegeName, LastCalled, DaysSince, Flags, Marked, UploadedK,\n"
     "  DownloadedK, FileArea, Credit, Debit\n"
     "Dates are text \"YYYY-MM-DD HH:MM:SS\" (NULL without a date), DaysSince the\n"
     "days since the last call as --older-than counts them, money in dollars,\n"
     "Marked 1 or 0, PrivilegeName Twit ... Sysop (NULL off the table). Text is\n"
     "UTF-8; LIKE ignores the case of accented letters too. The view history\n"
     "holds the journal's entries with the columns of history --format json\n"
     "(Id, Run, Time, Who, Program, Action, Record, Name, Field, Old, New).\n"
     "Nothing but reading\n"
     "is allowed: a refused or bad query exits 2.\n"
     "  sysop-users sql \"SELECT PrivilegeName, count(*) FROM callers GROUP BY 1\"\n"},
    {"set", SetCommand, "set [-f PATH] (--record N ... | --name PATTERN | --where EXPR) FIELD=VALUE ... [--apply]",
     "  --record N          record N (may be repeated)\n"
     "  --name PATTERN      the records whose name holds PATTERN: part of the name,\n"
     "                      ? any one character, ASCII case ignored (the editor's find)\n"
     "  --where EXPR        the records EXPR picks (an SQL expression over the view\n"
     "                      callers, see sql --help)\n"
     "  --apply             write the changes; without it a dry run prints each one\n"
     "FIELD is Name, City, Password, TimesCalled, MsgArea, FileArea, Privilege,\n"
     "LastCalled, FirstCalled, Flags, UploadedK, DownloadedK, Credit or Debit, case\n"
     "ignored. VALUE is read as the editor reads the field's answer: names of up to\n"
     "2 words and cities of 3, capitalised, at most 35 characters and cut at the\n"
     "switch character (/, or $SWITCHAR); a password one word of up to 15; numbers 0\n"
     "to 65535 (areas from 1); Credit and Debit in dollars, -327.68 to 327.67;\n"
     "dates as DD Mon YY or YYYY-MM-DD, with HH:MM or HH:MM:SS or not, 1980 to 2079;\n"
     "Privilege a level's name or number. Only the fields named are written, merged\n"
     "with what the board wrote meanwhile; FIRST CALLED is not stamped. A value that\n"
     "cannot be stored writes nothing and exits 1, as does a choice of no record.\n"
     "  sysop-users set --where \"PrivilegeName = 'Normal'\" Privilege=Extra --apply\n"},
    {"report", ReportCommand,
     "report [-f PATH] [--format text|json|html|bulletin] [-o FILE] [--top N] [--no-names]",
     "  --format FORMAT     text (80 columns, the default), json, html (one web page)\n"
     "                      or bulletin (CP437 with ANSI colour, for the board)\n"
     "  -o, --output FILE   write FILE, replaced whole in one step, instead of\n"
     "                      standard output\n"
     "  --top N             callers in each top list, 1 to 1000 (default 10)\n"
     "  --no-names          leave out names and cities, for a report to publish\n"},
};

// Options with a short form use their letter, the value getopt_long returns for -f, -h and -o.
// Those with a long form only start at 256, above any character code, so the two kinds cannot
// collide. OptTop needs its explicit 300: after OptOutput, which is 'o' or 111 in ASCII, counting
// would go on at 112, among the letters.
enum OptionCode {
    OptFile = 'f',
    OptHelp = 'h',
    OptFormat = 256, OptMarked, OptUnmarked, OptName, OptCity, OptPrivilege, OptOlderThan, OptSince,
    OptWithPasswords, OptFrom, OptStrict, OptApply, OptYes, OptRecord, OptAllowDuplicate, OptAll, OptWhere,
    OptSort, OptRun, OptPruneBefore,
    OptOutput = 'o', OptTop = 300, OptNoNames,
};

// Which options each command takes.
struct OptionUse {
    const char* Command;
    // OptFile and OptHelp are not listed, since main accepts them for every command.
    std::vector<int> Codes;
};

// Matched to Commands by position, not by the name in each row. An option missing from a row is
// refused for that command even though getopt_long knows it.
const OptionUse Uses[] = {
    {"list", {OptFormat, OptMarked, OptUnmarked, OptName, OptCity, OptPrivilege, OptOlderThan, OptSince, OptWhere,
              OptSort}},
    {"export", {OptFormat, OptWithPasswords, OptWhere}},
    {"import", {OptFrom, OptFormat, OptStrict}},
    {"check", {}},
    {"sweep", {OptOlderThan, OptApply, OptAll}},
    {"purge", {OptYes}},
    {"unpurge", {OptFrom, OptName, OptRecord, OptAllowDuplicate}},
    {"history", {OptRecord, OptName, OptRun, OptSince, OptFormat, OptWithPasswords, OptPruneBefore, OptYes}},
    {"undo", {OptRun}},
    {"sql", {OptFormat}},
    {"set", {OptRecord, OptName, OptWhere, OptApply}},
    {"report", {OptFormat, OptOutput, OptTop, OptNoNames}},
};

// One table serves every command; whether an option fits the chosen command is checked afterwards
// against Uses. The null flag pointers make getopt_long return the code in the last column, and
// the zero row marks the end of the table.
const struct option LongOptions[] = {
    {"file", required_argument, nullptr, OptFile},
    {"help", no_argument, nullptr, OptHelp},
    {"format", required_argument, nullptr, OptFormat},
    {"marked", no_argument, nullptr, OptMarked},
    {"unmarked", no_argument, nullptr, OptUnmarked},
    {"name", required_argument, nullptr, OptName},
    {"city", required_argument, nullptr, OptCity},
    {"privilege", required_argument, nullptr, OptPrivilege},
    {"older-than", required_argument, nullptr, OptOlderThan},
    {"since", required_argument, nullptr, OptSince},
    {"with-passwords", no_argument, nullptr, OptWithPasswords},
    {"from", required_argument, nullptr, OptFrom},
    {"strict", no_argument, nullptr, OptStrict},
    {"apply", no_argument, nullptr, OptApply},
    {"yes", no_argument, nullptr, OptYes},
    {"record", required_argument, nullptr, OptRecord},
    {"allow-duplicate", no_argument, nullptr, OptAllowDuplicate},
    {"all", no_argument, nullptr, OptAll},
    {"where", required_argument, nullptr, OptWhere},
    {"sort", required_argument, nullptr, OptSort},
    {"run", required_argument, nullptr, OptRun},
    {"prune-before", required_argument, nullptr, OptPruneBefore},
    {"output", required_argument, nullptr, OptOutput},
    {"top", required_argument, nullptr, OptTop},
    {"no-names", no_argument, nullptr, OptNoNames},
    {nullptr, 0, nullptr, 0},
};

// A null command means none has been recognised yet, and the hint then points to the general help:
// "sysop-users --help" instead of, say, "sysop-users list --help". Returning the exit status lets
// callers report and leave in one statement.
int UsageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "sysop-users: %s\nRun 'sysop-users %s--help' for more.\n", message.c_str(),
                 command ? (std::string(command) + " ").c_str() : "");
    return ExitUsage;
}

// A whole decimal number from low to high.
bool ReadCount(const char* text, unsigned long low, unsigned long high, unsigned long* value) {
    // strtoul accepts a sign and would turn "-1" into a huge positive number, so signs are refused
    // before it runs. Empty text is refused too, as it would otherwise read as 0.
    if (!*text || *text == '-' || *text == '+') return false;
    char* end;
    unsigned long n = std::strtoul(text, &end, 10);
    // A character left over, as in "12x", makes the whole text invalid. On failure *value keeps
    // what it held.
    if (*end || n < low || n > high) return false;
    *value = n;
    return true;
}

// "1984-03-05" as the day number a stamp of that day has; false when the
// text is no such day within the years stamps hold (1980 to 2079).
bool ParseDate(const std::string& text, uint16_t* day) {
    int year, month, dayOfMonth;
    char end;
    // The extra %c catches trailing text: "1984-03-05" fills three fields, "1984-03-05x" four, and
    // only exactly three is accepted.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &dayOfMonth, &end) != 3) return false;
    // Must come before the stamp is built: it keeps the month index inside MonthTable and each
    // number within its two digits.
    if (year < 1980 || year > 2079 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) return false;
    char stamp[DateStampSize + 8];
    // The date is rewritten as a stamp so that DayNumber counts it just as it counts a record's.
    // 1984-03-05 becomes 05, the first three letters of the third month's name and 84. Two digits
    // are enough because 1980 to 2079 is exactly a hundred years, so no two of them share an
    // ending.
    std::snprintf(stamp, sizeof stamp, "%02d %.3s %02d  00:00:00", dayOfMonth, MonthTable[month - 1].Name,
                  year % 100);
    StampDate date;
    // The range test above lets a day such as 1984-02-31 through; the record layer's own reader
    // decides before a day number is taken.
    if (!ReadStampDate(stamp, &date)) return false;
    *day = DayNumber(stamp);
    return true;
}

// The formats each command writes: list a table, CSV or JSON; report
// text, JSON, a web page or a bulletin; the others CSV or JSON.
bool ReadFormat(const char* text, int (*run)(const UsersOptions&), OutputFormat* format) {
    struct Name {
        const char* Text;
        OutputFormat Format;
    };
    static const Name listNames[] = {{"table", FormatTable}, {"csv", FormatCsv}, {"json", FormatJson}};
    static const Name reportNames[] = {
        {"text", FormatText}, {"json", FormatJson}, {"html", FormatHtml}, {"bulletin", FormatBulletin}};
    static const Name otherNames[] = {{"csv", FormatCsv}, {"json", FormatJson}};
    // The command's function picks the list of names, so "html" is known to report alone and
    // "table" to list, sql and history.
    bool table = run == ListCommand || run == SqlCommand || run == HistoryCommand;
    const Name* names = table ? listNames : run == ReportCommand ? reportNames : otherNames;
    // These counts have to match the lengths of the three arrays above, since the loop has no
    // other end.
    size_t count = table ? 3 : run == ReportCommand ? 4 : 2;
    // The comparison is exact, so "CSV" is not a format. When nothing matches, *format is left
    // alone.
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(text, names[i].Text) == 0) {
            *format = names[i].Format;
            return true;
        }
    return false;
}

void ShowCommandHelp(const Command& command) {
    std::printf("usage: sysop-users %s\n%s%s", command.Usage, FileHelp, command.Help);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return UsageError(nullptr, "a command is needed");
    std::string first = argv[1];
    // Recognised here only as the first word; after a command, --help goes through the option loop
    // and shows that command's options instead.
    if (first == "--help" || first == "-h") {
        std::fputs(ProgramHelp, stdout);
        return ExitDone;
    }
    if (first == "--version") {
        std::puts("sysop-users " SYSOP_VERSION);
        return ExitDone;
    }
    const Command* command = nullptr;
    const OptionUse* use = nullptr;
    for (size_t i = 0; i < sizeof Commands / sizeof Commands[0]; ++i)
        if (first == Commands[i].Name) {
            command = &Commands[i];
            // The same index is used for both tables, which is what ties their order together.
            use = &Uses[i];
        }
    if (!command) return UsageError(nullptr, "no command named " + first);

    UsersOptions options;
    // A reference into options, so what the loop stores in filters travels to the command inside
    // options.
    ListFilters& filters = options.Filters;
    // These remember that an option was given at all, which its value cannot always tell: --name
    // "" stores an empty pattern, and --format may name the format that is the default anyway.
    bool formatGiven = false, olderGiven = false, nameGiven = false, whereGiven = false;
    unsigned long number;
    uint16_t day;
    // Turns off getopt's own messages, so that every usage error goes out through UsageError in
    // one form.
    opterr = 0;
    optind = 1;
    // getopt_long skips element 0 as the program's name. Moving the array on by one puts the
    // command's name there, and parsing starts with the word after it.
    int subArgc = argc - 1;
    char** subArgv = argv + 1;
    for (;;) {
        // Reset on each turn because getopt_long sets it only for a long option; a value left from
        // the turn before would make -o be reported under another option's name.
        int longIndex = -1;
        // The leading colon makes a missing value come back as ':' instead of '?', so the two
        // mistakes get different messages.
        int code = getopt_long(subArgc, subArgv, ":f:ho:", LongOptions, &longIndex);
        if (code == -1) break;
        if (code == '?') return UsageError(command->Name, std::string("unknown option ") + subArgv[optind - 1]);
        if (code == ':') return UsageError(command->Name, std::string(subArgv[optind - 1]) + " needs a value");
        bool allowed = code == OptFile || code == OptHelp;
        // Runs before the switch, so no case stores anything for an option the command does not
        // take.
        for (int c : use->Codes) allowed = allowed || c == code;
        // Named as given: the last word read may be the option's value.
        std::string given = longIndex >= 0 ? std::string("--") + LongOptions[longIndex].name
                                           : std::string("-") + char(code);
        if (!allowed) return UsageError(command->Name, std::string(command->Name) + " takes no " + given);
        // optarg is null for an option without a value, and a std::string cannot be built from
        // null.
        std::string value = optarg ? optarg : "";
        switch (code) {
        case OptFile: options.Path = value; break;
        // Leaves at once, so mistakes further along the line are not reported; those before it
        // already were.
        case OptHelp: ShowCommandHelp(*command); return ExitDone;
        case OptFormat:
            if (!ReadFormat(optarg, command->Run, &options.Format))
                return UsageError(command->Name, "--format: no format named " + value);
            formatGiven = true;
            break;
        case OptMarked: filters.Marked = true; break;
        case OptUnmarked: filters.Unmarked = true; break;
        case OptName:
            // Stored twice: list's filter reads filters.Name, while the checks after the loop read
            // options.Name.
            filters.Name = value;
            options.Name = value;
            nameGiven = true;
            break;
        case OptCity: filters.City = value; break;
        case OptPrivilege:
            filters.HasPrivilege = true;
            // Names are tried first and numbers second. The number may be negative, as a privilege
            // is a signed 16-bit value; 32768 is refused because it would not survive the cast
            // below.
            if (!PrivilegeByName(optarg, &filters.Privilege)) {
                char* end;
                long level = std::strtol(optarg, &end, 10);
                if (!*optarg || *end || level < -32768 || level > 32767)
                    return UsageError(command->Name, "--privilege: no level named " + value);
                filters.Privilege = int16_t(level);
            }
            break;
        case OptOlderThan: {
            bool sweep = command->Run == SweepCommand;
            // The limits depend on the command: list takes any number of days that fits 16 bits,
            // while sweep needs 2 to 32767. So --older-than 1 is good for list and a usage error
            // for sweep.
            if (!ReadCount(optarg, sweep ? 2 : 0, sweep ? 32767 : 65535, &number))
                return UsageError(command->Name, std::string("--older-than: not a number of days from ") +
                                                     (sweep ? "2 to 32767" : "0 to 65535") + ": " + value);
            filters.HasOlderThan = olderGiven = true;
            // One value for two readers: Passes in the listing uses the filter's copy, and Days
            // holds the same number outside the filters.
            filters.OlderThan = options.Days = uint16_t(number);
            break;
        }
        case OptSince:
            filters.HasSince = true;
            if (!ParseDate(value, &filters.SinceDay))
                return UsageError(command->Name, "--since: not a date from 1980-01-01 to 2079-12-31: " + value);
            // The text is kept beside the day number: the listing compares days, and the
            // --prune-before check below looks at the text to see whether --since was given.
            options.Since = value;
            break;
        case OptPruneBefore:
            // The day number is not used further; parsing it here serves to refuse a bad date, and
            // the text is what is passed on.
            if (!ParseDate(value, &day))
                return UsageError(command->Name, "--prune-before: not a date from 1980-01-01 to 2079-12-31: " + value);
            options.PruneBefore = value;
            break;
        case OptRun:
            // The upper limit is the largest int64_t, so the cast below cannot change the number.
            // The lower limit of 1 leaves 0 free to mean that no run was given.
            if (!ReadCount(optarg, 1, 9223372036854775807ul, &number))
                return UsageError(command->Name, "--run: not a run number: " + value);
            options.Run = int64_t(number);
            break;
        case OptWithPasswords: options.WithPasswords = true; break;
        case OptFrom: options.From = value; break;
        case OptStrict: options.Strict = true; break;
        case OptApply: options.Apply = true; break;
        case OptYes: options.Yes = true; break;
        case OptRecord:
            if (!ReadCount(optarg, 1, 4294967295ul, &number))
                return UsageError(command->Name, "--record: not a record number: " + value);
            // Repeated --record options add up in the order given, duplicates included.
            options.Records.push_back(unsigned(number));
            break;
        case OptAllowDuplicate: options.AllowDuplicate = true; break;
        case OptAll: options.All = true; break;
        case OptWhere:
            options.Where = value;
            whereGiven = true;
            break;
        case OptSort: options.Sort = value; break;
        case OptOutput:
            if (value.empty()) return UsageError(command->Name, "-o needs a file name");
            options.Output = value;
            break;
        case OptTop:
            // The message spells out 1000, so it has to be changed together with MaxTop.
            if (!ReadCount(optarg, 1, MaxTop, &number))
                return UsageError(command->Name, "--top: not a number from 1 to 1000: " + value);
            options.Top = unsigned(number);
            break;
        case OptNoNames: options.NoNames = true; break;
        }
    }
    if (command->Run == SqlCommand) {
        if (optind == subArgc) return UsageError(command->Name, "sql needs a QUERY");
        // Takes exactly one word; a query the shell split into several leaves the rest to be
        // refused as unexpected arguments.
        options.Query = subArgv[optind++];
    }
    // set takes every remaining word as an assignment, so nothing is left for the check on
    // unexpected arguments. Whether a word really has the form FIELD=VALUE is not looked at here.
    if (command->Run == SetCommand) {
        while (optind < subArgc) options.Assignments.push_back(subArgv[optind++]);
        // Adds up the kinds of choice, not the records: --record 3 --record 7 counts as 1, while
        // --record 3 --name Smith counts as 2 and is refused.
        int choices = !options.Records.empty() + nameGiven + whereGiven;
        if (choices != 1)
            return UsageError(command->Name, "set takes one of --record N, --name PATTERN and --where EXPR");
        if (options.Assignments.empty()) return UsageError(command->Name, "set needs FIELD=VALUE");
        // An empty pattern did count as a choice above, so it has to be refused separately.
        if (nameGiven && options.Name.empty()) return UsageError(command->Name, "--name needs a pattern");
        if (whereGiven && options.Where.empty()) return UsageError(command->Name, "--where needs an expression");
    }
    // undo's entries are its arguments, set's FIELD=VALUE; no other command
    // takes any.
    for (; optind < subArgc && command->Run == UndoCommand; ++optind) {
        if (!ReadCount(subArgv[optind], 1, 9223372036854775807ul, &number))
            return UsageError(command->Name, std::string("not an entry number: ") + subArgv[optind]);
        options.Ids.push_back(int64_t(number));
    }
    // Has to follow the blocks for sql, set and undo, which move optind past the words they
    // accept. Whatever remains belongs to no command.
    if (optind < subArgc) return UsageError(command->Name, std::string("unexpected argument ") + subArgv[optind]);
    // The two sides are equal when both ways of choosing are missing or both are present, and
    // either is an error. With "undo 12" they are false and true, so it passes.
    if (command->Run == UndoCommand && options.Ids.empty() == (options.Run == 0))
        return UsageError(command->Name, "undo takes either entry numbers or --run N");
    if (command->Run == HistoryCommand && (options.Records.size() > 1 || (!options.Records.empty() && !options.Name.empty())))
        return UsageError(command->Name, "history takes one --record N or --name PATTERN");
    // Pruning goes by date alone. Refusing the filters here keeps "--prune-before DATE --name X"
    // from looking as if it removed just one caller's entries.
    if (command->Run == HistoryCommand && !options.PruneBefore.empty() &&
        (!options.Records.empty() || !options.Name.empty() || options.Run || !options.Since.empty() || formatGiven))
        return UsageError(command->Name, "--prune-before takes no filter or format");
    // The option loop admits any number up to 4294967295; history has the tighter limit
    // MaxRecordNumber. Index 0 is enough, as more than one record was refused above.
    if (!options.Records.empty() && command->Run == HistoryCommand && options.Records[0] > MaxRecordNumber)
        return UsageError(command->Name, "--record: not a record number: " + std::to_string(options.Records[0]));
    if (filters.Marked && filters.Unmarked) return UsageError(command->Name, "--marked and --unmarked exclude each other");
    if (command->Run == ImportCommand && options.From.empty()) return UsageError(command->Name, "import needs --from FILE");
    // Asks whether the option was given, not what Days holds, so no default number of days can
    // start a sweep.
    if (command->Run == SweepCommand && !olderGiven) return UsageError(command->Name, "sweep needs --older-than DAYS");
    if (options.All && options.Apply) return UsageError(command->Name, "--all lists a dry run; it does not go with --apply");
    // The same test by equality as for undo: neither choice or both at once is refused.
    if (command->Run == UnpurgeCommand && options.Name.empty() == options.Records.empty())
        return UsageError(command->Name, "unpurge takes either --name PATTERN or --record N");
    // The defaults that differ by command are set after the loop, once it is known that --format
    // was not given; an explicit format is left untouched.
    if (command->Run == ExportCommand && !formatGiven) options.Format = FormatCsv;
    if (command->Run == ReportCommand && !formatGiven) options.Format = FormatText;
    if (command->Run == ImportCommand && !formatGiven) {
        const std::string& from = options.From;
        // The length is tested first because size() - 5 would wrap around for a shorter name. The
        // ending is compared with its case: "users.json" is read as JSON, "USERS.JSON" as CSV.
        options.Format = from.size() >= 5 && from.compare(from.size() - 5, 5, ".json") == 0 ? FormatJson : FormatCsv;
    }

    // Both globals have to be set before the command runs: the listing, for one, counts ages
    // against TodayStamp. Filling it once gives every record of a run the same today.
    TextIsUtf8 = LocaleIsUtf8();
    WriteDateStamp(TodayStamp);
    // The command's return value becomes the exit status of the process.
    return command->Run(options);
}
