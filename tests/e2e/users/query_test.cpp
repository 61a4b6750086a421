// The query language through the real sysop-users: --where and --sort on
// list and export, combined with the other filters; DaysSince and
// --older-than agree; every refused or bad statement exits 2 and writes
// nothing; sql's JSON and CSV parse with standard readers and its table
// fits 80 columns; a record-number constraint reads only what it needs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e/users/users_run.h"

namespace {

// The names and cities hold single-byte accented letters, \x81 for ü and \x82 for é, which queries
// must see as UTF-8. Some literals are split because a hex escape would swallow a following "e" or
// "a" as another digit. The comma and quotes in the cities exercise CSV quoting, the empty stamp
// gives a NULL date, and level 3 is one without a name. The ages 365 and 366 sit next to each
// other around a year.
std::vector<UserRecord> Board() {
    std::vector<UserRecord> r = {
        MakeCaller("Hans M\x81ller", "Z\x81rich", StampDaysAgo(4).c_str()),
        MakeCaller("Ren\x82" "e Dubois", "Montr\x82" "al", "", Twit, -150, DeletedFlag),
        MakeCaller("Bob Baker", "Waco, Tx", StampDaysAgo(366).c_str(), Sysop, 250),
        MakeCaller("Ann Able", "Austin \"Tx\"", StampDaysAgo(365).c_str(), Normal, 0, DeletedFlag),
        MakeCaller("Cy Cook", "Waco Tx", StampDaysAgo(1000).c_str(), 3),
    };
    // 150 and 101 lie above the 100 that the first query asks for, 101 just barely. The callers
    // not set here count as 0 calls.
    SetWord(r[0].TimesCalled, 150);
    SetWord(r[2].TimesCalled, 500);
    SetWord(r[2].UploadedK, 10);
    SetWord(r[3].TimesCalled, 101);
    return r;
}

// Each object has its own folder with a new board, so a test or case that builds one starts from
// known bytes.
struct BoardFolder {
    Scratch scratch;
    BoardFolder() { WriteBytes(scratch.Path("user.bbs"), Join(Board())); }
    UsersRun Run(const std::vector<std::string>& args) const { return RunUsers(args, scratch.dir); }
};

// Takes the output of list, whose JSON is a plain array, and keeps its order. It does not fit
// export, which wraps the rows in an object. Output that is no JSON throws and fails the test.
std::vector<int> Records(const UsersRun& run) {
    std::vector<int> numbers;
    for (const auto& row : nlohmann::json::parse(run.Out)) numbers.push_back(row["Record"]);
    return numbers;
}

TEST(Query, ListAndExportTakeWhereAndSort) {
    BoardFolder board;
    struct Case {
        std::vector<std::string> args;
        std::vector<int> records;
    };
    // Expected records stand in output order. In the second case the lower-case ü and the
    // upper-case É must match "Müller" and "Montréal", which SQLite's built-in LIKE does not do,
    // as it folds ASCII letters alone. In the fourth, record 3 has a credit of 250 hundredths,
    // 2.5, and record 5 a level without a name. With Marked first, 4 (101 calls) and 2 (none) come
    // before 3 (500), 1 (150) and 5 (none).
    const Case cases[] = {
        {{"list", "--where", "PrivilegeName = 'Normal' AND TimesCalled > 100 AND UploadedK = 0"}, {1, 4}},
        {{"list", "--where", "Name LIKE '%m\xC3\xBCller%' OR City LIKE 'MONTR\xC3\x89%'"}, {1, 2}},
        {{"list", "--where", "LastCalled IS NULL OR Credit < 0"}, {2}},
        {{"list", "--where", "Credit > 1.5 OR PrivilegeName IS NULL"}, {3, 5}},
        {{"list", "--where", "Marked", "--name", "e"}, {2, 4}},  // and the other filters too
        {{"list", "--where", "TimesCalled > 0", "--unmarked", "--older-than", "30"}, {3}},
        {{"list", "--sort", "Name"}, {4, 3, 5, 1, 2}},
        {{"list", "--sort", "Marked DESC, TimesCalled DESC"}, {4, 2, 3, 1, 5}},
        {{"list", "--where", "NOT Marked", "--sort", "DaysSince DESC"}, {5, 3, 1}},
        {{"export", "--where", "Record BETWEEN 2 AND 4 AND NOT Marked"}, {3}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--format", "json"});
        UsersRun run = board.Run(args);
        // Has to stop here on failure, since parsing an empty output would throw and hide the
        // error text.
        ASSERT_EQ(run.Code, 0) << run.Err;
        std::vector<int> got;
        nlohmann::json parsed = nlohmann::json::parse(run.Out);
        // export puts its rows under "Records", list prints them as the top-level array.
        for (const auto& row : c.args[0] == "export" ? parsed["Records"] : parsed) got.push_back(row["Record"]);
        EXPECT_EQ(got, c.records) << testing::PrintToString(c.args);
    }
}

// DaysSince is the age --older-than counts, at every edge: a sort and a
// where on it pick and order what --older-than and the listing's own
// DaysSince say.
TEST(Query, DaysSinceIsTheAgeOlderThanUses) {
    Scratch scratch;
    std::vector<UserRecord> records;
    // The ages sit on and beside the limits 0, 30 and 365 used below; -3 is a stamp three days in
    // the future.
    for (int days : {0, 1, 29, 30, 31, 364, 365, 366, 800, -3})
        records.push_back(MakeCaller("A B", "C", StampDaysAgo(days).c_str()));
    records.push_back(MakeCaller("No Date", "C", ""));
    WriteBytes(scratch.Path("user.bbs"), Join(records));
    // The comparison is strict on both sides: for 30, the caller of exactly 30 days stays out and
    // the one of 31 is in.
    for (int days : {0, 30, 365}) {
        std::string n = std::to_string(days);
        UsersRun older = RunUsers({"list", "--older-than", n, "--format", "json"}, scratch.dir);
        UsersRun where = RunUsers({"list", "--where", "DaysSince > " + n, "--format", "json"}, scratch.dir);
        ASSERT_EQ(older.Code, 0);
        ASSERT_EQ(where.Code, 0) << where.Err;
        EXPECT_EQ(Records(where), Records(older)) << n;
        // Two empty lists would agree as well, so at least one match is required.
        EXPECT_FALSE(Records(older).empty());
    }
    nlohmann::json sorted =
        nlohmann::json::parse(RunUsers({"list", "--sort", "DaysSince DESC", "--format", "json"}, scratch.dir).Out);
    ASSERT_EQ(sorted.size(), records.size());
    // Stops before the last row, whose DaysSince is null: reading it as an int would throw.
    for (size_t i = 1; i + 1 < sorted.size(); ++i)
        EXPECT_GE(sorted[i - 1]["DaysSince"].get<int>(), sorted[i]["DaysSince"].get<int>()) << i;
    // SQLite ranks NULL below every number, so descending order puts the caller without a date
    // last.
    EXPECT_TRUE(sorted.back()["DaysSince"].is_null());
}

TEST(Query, RefusedOrBadStatementsExitTwoAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Some messages show how an argument is built into the statement: the ")" error means a
    // condition cannot close the bracket around it, and "ASC" is a word the --sort text does not
    // contain, so a direction is added behind it. The abs() case compiles and fails on a row: for
    // record 1 the argument is -9223372036854775808, whose absolute value does not fit in 64 bits.
    const Case cases[] = {
        {{"sql", "ATTACH 'other.db' AS other"}, "not authorized (a query only reads; refused: ATTACH)"},
        {{"sql", "PRAGMA writable_schema = 1"}, "refused: PRAGMA"},
        {{"sql", "SELECT 1; SELECT 2"}, "only one statement is allowed"},
        {{"sql", "UPDATE callers SET Name = 'X'"}, "may not be modified"},
        {{"sql", "INSERT INTO callers (Name) VALUES ('X')"}, "refused: writing callers"},
        {{"sql", "DELETE FROM callers"}, "may not be modified"},
        {{"sql", "CREATE TABLE kept AS SELECT * FROM callers"}, "refused: writing sqlite_master"},
        {{"sql", "SELECT load_extension('./evil')"}, "refused: load_extension()"},
        {{"sql", "VACUUM INTO 'copy.db'"}, "not a read-only query"},
        {{"sql", "SELECT * FROM sqlite_master"}, "refused: reading sqlite_master"},
        {{"sql", "SELEC Name FROM callers"}, "near \"SELEC\": syntax error"},
        {{"list", "--where", "1) UNION SELECT Record FROM callers WHERE (1"}, "--where: near \")\": syntax error"},
        {{"list", "--where", "1; DROP TABLE callers"}, "--where: only one statement is allowed"},
        {{"list", "--where", "NoSuchColumn = 1"}, "--where: no such column: NoSuchColumn"},
        {{"list", "--sort", "Name LIMIT 1"}, "--sort: near \"ASC\": syntax error"},
        {{"export", "--where", "Password = 'Secret'"}, "--where: no such column: Password"},
        {{"list", "--where", "abs(-9223372036854775807 - Record)"}, "integer overflow"},  // as it runs
    };
    for (const Case& c : cases) {
        // A new board for each case, so one that did write could not disturb the next.
        BoardFolder board;
        std::map<std::string, std::string> before = FolderImage(board.scratch.dir);
        for (const char* format : {"json", "csv", "table"}) {
            if (c.args[0] == "export" && std::string(format) == "table") continue;
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--format", format});
            UsersRun run = board.Run(args);
            EXPECT_EQ(run.Code, 2) << testing::PrintToString(args);
            // This holds for the abs() case too, which fails while rows are being read: no opening
            // bracket or header line may be printed before the query is known to succeed.
            EXPECT_EQ(run.Out, "") << testing::PrintToString(args);
            EXPECT_NE(run.Err.find(c.message), std::string::npos) << testing::PrintToString(args) << run.Err;
        }
        EXPECT_EQ(FolderImage(board.scratch.dir), before) << testing::PrintToString(c.args);
    }
}

TEST(Query, SqlJsonHoldsTypedValues) {
    BoardFolder board;
    // The odd columns are there for their names and types: a blob named by its own text, and two
    // columns both called "1", which one JSON object could not hold under the same key.
    UsersRun run = board.Run({"sql", "--format", "json",
                              "SELECT Record, Name, LastCalled, DaysSince, Credit, PrivilegeName, Marked, "
                              "Credit * 2 AS Twice, x'0aff', 1, 1 FROM callers WHERE Record <= 2"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    nlohmann::json rows = nlohmann::json::parse(run.Out);
    ASSERT_EQ(rows.size(), 2u);
    // The file has the single byte \x81 here; the output must have the two bytes of UTF-8.
    EXPECT_EQ(rows[0]["Name"], "Hans M\xC3\xBC" "ller");
    EXPECT_EQ(rows[0]["DaysSince"], 4);
    EXPECT_TRUE(rows[0]["LastCalled"].is_string());
    EXPECT_EQ(rows[0]["LastCalled"].get<std::string>().size(), 19u);
    EXPECT_EQ(rows[0]["1:1"], 1);  // the second column of a name
    EXPECT_EQ(rows[1]["Record"], 2);
    EXPECT_TRUE(rows[1]["LastCalled"].is_null());
    EXPECT_TRUE(rows[1]["DaysSince"].is_null());
    // Credit is stored in hundredths, so -150 reads as -1.5, and doubled as -3.0.
    EXPECT_EQ(rows[1]["Credit"], -1.5);
    EXPECT_EQ(rows[1]["Twice"], -3.0);
    EXPECT_EQ(rows[1]["PrivilegeName"], "Twit");
    EXPECT_EQ(rows[1]["Marked"], 1);
    EXPECT_EQ(rows[1]["x'0aff'"], "0aff");
    // No rows must still give a valid, empty JSON array.
    EXPECT_EQ(board.Run({"sql", "--format", "json", "SELECT 1 WHERE 0"}).Out, "[\n]\n");
}

// The same rows as CSV, read by Python's csv module: quoting of commas and
// quotes, a header row of the column names, NULL as an empty field.
TEST(Query, SqlCsvReadsWithPythonsCsvModule) {
    BoardFolder board;
    const std::string query = "SELECT Record, Name, City, Credit, LastCalled FROM callers";
    // One query text serves both formats, so the JSON rows can act as the reference for the CSV
    // rows.
    UsersRun csv = board.Run({"sql", "--format", "csv", query});
    ASSERT_EQ(csv.Code, 0) << csv.Err;
    WriteBytes(board.scratch.Path("rows.csv"), csv.Out);
    std::string text = CsvRowsByPython(board.scratch.Path("rows.csv"));
    ASSERT_NE(text, "");
    nlohmann::json rows = nlohmann::json::parse(text);
    nlohmann::json records = nlohmann::json::parse(board.Run({"sql", "--format", "json", query}).Out);
    // The extra row is the header, which is why CSV row i + 1 is compared with record i below.
    ASSERT_EQ(rows.size(), records.size() + 1);
    EXPECT_EQ(rows[0], nlohmann::json::parse(R"(["Record","Name","City","Credit","LastCalled"])"));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        // CSV carries nothing but text, so numbers are converted back before they are compared.
        EXPECT_EQ(std::stoi(rows[i + 1][0].get<std::string>()), records[i]["Record"]);
        EXPECT_EQ(rows[i + 1][1], records[i]["Name"]);
        EXPECT_EQ(rows[i + 1][2], records[i]["City"]);
        EXPECT_DOUBLE_EQ(std::stod(rows[i + 1][3].get<std::string>()), records[i]["Credit"].get<double>());
        EXPECT_EQ(rows[i + 1][4], records[i]["LastCalled"].is_null() ? "" : records[i]["LastCalled"]);
    }
}

// Characters on a line, as a terminal shows UTF-8.
size_t Columns(const std::string& line) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted. For ü, C3 counts and BC
    // does not, which makes 1.
    for (unsigned char c : line) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(Query, SqlTableFitsEightyColumnsAndCutsNoNumber) {
    Scratch scratch;
    std::vector<UserRecord> records = Board();
    SET_TEXT(records[0], Name, "Maximilian Augustus Fairweather-Lee");
    SET_TEXT(records[0], City, "Rancho Santa Margarita California");
    // The largest 16-bit count and, on the next line, the lowest signed amount, -32768 hundredths
    // or -327.68, are the widest numbers these fields can show. Texts may be cut to fit, but a
    // shortened number would be a wrong one.
    SetWord(records[0].TimesCalled, 65535);
    SetWord(records[0].Debit, uint16_t(-32768));
    WriteBytes(scratch.Path("user.bbs"), Join(records));
    UsersRun run = RunUsers({"sql", "SELECT * FROM callers"}, scratch.dir);
    ASSERT_EQ(run.Code, 0) << run.Err;
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < run.Out.size(); start = end + 1) {
        end = run.Out.find('\n', start);
        lines.push_back(run.Out.substr(start, end - start));
        // Measured in characters: the accented letters take two bytes each, so a byte count could
        // pass 80 on a line that fits.
        EXPECT_LE(Columns(lines.back()), 80u) << lines.back();
    }
    // One header and one line per record, so no row was wrapped to make it fit.
    ASSERT_EQ(lines.size(), records.size() + 1);
    EXPECT_EQ(lines[0].rfind("Rec Nam", 0), 0u) << lines[0];  // headers give way too
    EXPECT_NE(lines[1].find("65535"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("-327.68"), std::string::npos) << lines[1];
    // A narrow query keeps its whole texts.
    UsersRun narrow = RunUsers({"sql", "SELECT Name, City FROM callers WHERE Record = 1"}, scratch.dir);
    // 35 characters, a space and 33 more make 69, which is under 80, so nothing needs cutting.
    EXPECT_NE(narrow.Out.find("Maximilian Augustus Fairweather-Lee Rancho Santa Margarita California"),
              std::string::npos)
        << narrow.Out;
}

// The bytes sysop-users reads from the caller file, as strace saw them;
// -1 when the run failed.
long BytesRead(const std::string& dir, const std::vector<std::string>& args) {
    // The leak checker of a sanitizer build cannot run under a tracer.
    UsersRun run = RunUsersUnder({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", Strace, "-qq", "-o", dir + "/trace",
                                  "-e", "trace=openat,pread64,read"},
                                 args, dir);
    // No expected count is negative, so a failed run cannot pass for a small read.
    if (run.Code != 0) return -1;
    std::ifstream trace(dir + "/trace");
    std::string line, fd;
    long bytes = 0;
    while (std::getline(trace, line)) {
        // strace ends a line with the call's result, so the text after the last space is the
        // descriptor for openat and the byte count for a read. The comma in the patterns keeps
        // descriptor 3 from matching 30. A failed call ends in words, which atol turns into 0.
        if (line.find("openat(") == 0 && line.find("\"user.bbs\"") != std::string::npos)
            fd = line.substr(line.rfind(' ') + 1);
        else if (!fd.empty() && (line.find("pread64(" + fd + ",") == 0 || line.find("read(" + fd + ",") == 0))
            bytes += std::atol(line.substr(line.rfind(' ') + 1).c_str());
    }
    return bytes;
}

TEST(Query, RecordNumberConstraintsReadOnlyWhatTheyNeed) {
    Scratch scratch;
    std::vector<UserRecord> records(2000, MakeCaller("Some One", "Waco Tx", ""));
    WriteBytes(scratch.Path("user.bbs"), Join(records));
    if (!StraceWorks()) GTEST_SKIP() << "needs " << Strace << " and ptrace to count the reads";
    // The full scan sets the measure: every record read once and nothing besides. The checks below
    // are exact as well, so reading one record too many fails them.
    EXPECT_EQ(BytesRead(scratch.dir, {"sql", "SELECT count(*) FROM callers"}), 2000L * RecordSize);
    EXPECT_EQ(BytesRead(scratch.dir, {"sql", "SELECT Name FROM callers WHERE Record = 1500"}), long(RecordSize));
    // BETWEEN includes both ends, so 10 to 19 is 10 records.
    EXPECT_EQ(BytesRead(scratch.dir, {"list", "--where", "Record BETWEEN 10 AND 19", "--format", "csv"}),
              10L * RecordSize);
    // Two far-apart numbers must cost two records, not the stretch between them.
    EXPECT_EQ(BytesRead(scratch.dir, {"sql", "SELECT Name FROM callers WHERE Record IN (5, 1900)"}), 2L * RecordSize);
}

// SQLite is loaded at its first use: without it the plain listing and
// export still work, and a query says why it cannot run.
TEST(Query, WithoutTheSQLiteLibraryOnlyQueriesFail) {
    BoardFolder board;
    std::string library = board.scratch.Path("lib");
    ASSERT_EQ(mkdir(library.c_str(), 0755), 0);
    // The loader looks in LD_LIBRARY_PATH before the system folders, so it meets this file first
    // and cannot load it, even where SQLite is installed.
    ASSERT_TRUE(WriteBytes(library + "/libsqlite3.so.0", "not a library"));
    // Set in the test's own environment for the child runs to inherit. All four runs must come
    // before the unsetenv.
    setenv("LD_LIBRARY_PATH", library.c_str(), 1);
    UsersRun list = board.Run({"list", "--format", "json"});
    UsersRun exported = board.Run({"export", "--format", "csv"});
    UsersRun where = board.Run({"list", "--where", "TimesCalled > 100"});
    UsersRun sql = board.Run({"sql", "SELECT count(*) FROM callers"});
    // Removed before any check, so that later tests in this process find the real library again.
    unsetenv("LD_LIBRARY_PATH");
    EXPECT_EQ(list.Code, 0) << list.Err;
    // All five records show that a plain listing does not need SQLite.
    EXPECT_EQ(Records(list), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(exported.Code, 0) << exported.Err;
    EXPECT_NE(exported.Out.find("Bob Baker"), std::string::npos);
    for (const UsersRun* run : {&where, &sql}) {
        EXPECT_NE(run->Code, 0);
        EXPECT_EQ(run->Out, "");
        EXPECT_NE(run->Err.find("cannot start SQLite: the SQLite library cannot be loaded"), std::string::npos)
            << run->Err;
    }
}

}  // namespace
