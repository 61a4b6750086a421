// list: the filters pick the records the editor's own rules pick, the JSON
// parses, the CSV ends its lines in LF, the table fits the terminal's width
// (80 columns when the output is no terminal) with columns as wide as the
// values shown, and text is UTF-8 only under a UTF-8 locale.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/e2e/users/users_run.h"
#include "tests/harness/pty_runner.h"

namespace {

std::vector<UserRecord> Board() {
    std::vector<UserRecord> r = {
        MakeCaller("Ann Smith", "Waco Tx", StampDaysAgo(400).c_str()),
        MakeCaller("Bob Smyth", "Dallas Tx", StampDaysAgo(10).c_str(), Sysop),
        MakeCaller("Cy Jones", "El Paso Tx", "", Normal, 0, DeletedFlag),
        MakeCaller("Dee Smith", "Tulsa Ok", StampDaysAgo(1000).c_str(), Twit, 250, DeletedFlag),
        MakeCaller("Jos\x82 Cruz", "Austin Tx", StampDaysAgo(370).c_str(), 3),
    };
    return r;
}

std::vector<int> Listed(const UsersRun& run) {
    std::vector<int> numbers;
    for (const auto& record : nlohmann::json::parse(run.Out)) numbers.push_back(record["Record"]);
    return numbers;
}

TEST(List, FiltersPickByTheEditorsRules) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join(Board()));
    struct Case {
        std::vector<std::string> filters;
        std::vector<int> records;
    };
    const Case cases[] = {
        {{}, {1, 2, 3, 4, 5}},
        {{"--marked"}, {3, 4}},
        {{"--unmarked"}, {1, 2, 5}},
        {{"--name", "sm?th"}, {1, 2, 4}},
        {{"--name", "SMITH"}, {1, 4}},
        {{"--city", " tx"}, {1, 2, 3, 5}},
        {{"--privilege", "sysop"}, {2}},
        {{"--privilege", "3"}, {5}},
        {{"--older-than", "365"}, {1, 4, 5}},  // no date is never old
        {{"--older-than", "365", "--unmarked", "--name", "smith"}, {1}},
        {{"--since", "2000-01-01"}, {1, 2, 4, 5}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"list", "--format", "json"};
        args.insert(args.end(), c.filters.begin(), c.filters.end());
        UsersRun run = RunUsers(args, scratch.dir);
        ASSERT_EQ(run.Code, 0) << run.Err;
        EXPECT_EQ(Listed(run), c.records) << testing::PrintToString(c.filters);
    }
}

TEST(List, JsonHoldsEachColumn) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join(Board()));
    nlohmann::json records = nlohmann::json::parse(RunUsers({"list", "--format", "json"}, scratch.dir).Out);
    const nlohmann::json& dee = records[3];
    EXPECT_EQ(dee["Name"], "Dee Smith");
    EXPECT_EQ(dee["Privilege"], "Twit");
    EXPECT_EQ(dee["DaysSince"].get<int>() >= 999 && dee["DaysSince"].get<int>() <= 1001, true) << dee;
    EXPECT_EQ(dee["Credit"], 2.5);
    EXPECT_EQ(dee["Marked"], true);
    EXPECT_TRUE(records[2]["LastCalled"].is_null());
    EXPECT_EQ(records[4]["Name"], "Jos\xC3\xA9 Cruz");  // CP437 0x82 is e acute
    EXPECT_EQ(records[4]["Privilege"], 3);
}

// The CSV listing read by Python's csv module holds what the JSON one does.
TEST(List, CsvReadsWithPythonsCsvModule) {
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    SET_TEXT(board[1], City, "Dallas, \"Big D\"");
    WriteBytes(scratch.Path("user.bbs"), Join(board));
    UsersRun csv = RunUsers({"list", "--format", "csv"}, scratch.dir);
    ASSERT_EQ(csv.Code, 0);
    // Lines end in LF alone, so awk -F, and cut see the last field as it is.
    EXPECT_EQ(csv.Out.find('\r'), std::string::npos);
    WriteBytes(scratch.Path("list.csv"), csv.Out);
    std::string text = CsvRowsByPython(scratch.Path("list.csv"));
    ASSERT_NE(text, "");
    nlohmann::json rows = nlohmann::json::parse(text);
    nlohmann::json records = nlohmann::json::parse(RunUsers({"list", "--format", "json"}, scratch.dir).Out);
    ASSERT_EQ(rows.size(), records.size() + 1);
    const nlohmann::json& header = rows[0];
    ASSERT_EQ(header.size(), 12u);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i + 1].size(), header.size());
        for (size_t c = 0; c < header.size(); ++c) {
            const nlohmann::json& value = records[i][header[c].get<std::string>()];
            std::string cell = rows[i + 1][c];
            if (value.is_number())
                EXPECT_DOUBLE_EQ(std::stod(cell), value.get<double>()) << header[c];
            else if (value.is_boolean())
                EXPECT_EQ(cell, value.get<bool>() ? "yes" : "no") << header[c];
            else
                EXPECT_EQ(cell, value.is_null() ? "" : value.get<std::string>()) << header[c];
        }
    }
}

TEST(List, TableFitsEightyColumnsAndConvertsOnlyUnderUtf8) {
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    SET_TEXT(board[0], Name, "A Very Long Name Indeed For A Caller");
    SetWord(board[0].Debit, uint16_t(-32768));
    SetWord(board[0].TimesCalled, 65535);
    WriteBytes(scratch.Path("user.bbs"), Join(board));
    UsersRun utf8 = RunUsers({"list"}, scratch.dir, "C.UTF-8");
    UsersRun plain = RunUsers({"list"}, scratch.dir, "C");
    ASSERT_EQ(utf8.Code, 0);
    size_t start = 0, lines = 0;
    while (start < plain.Out.size()) {
        size_t end = plain.Out.find('\n', start);
        EXPECT_LE(end - start, 80u) << plain.Out.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 7u);  // the heading, the records and the legend
    EXPECT_NE(utf8.Out.find("Jos\xC3\xA9 Cruz"), std::string::npos);
    EXPECT_NE(plain.Out.find("Jos\x82 Cruz"), std::string::npos);
}

// The table as sysop-users writes it to a terminal that reports columns
// (0: a terminal that reports no size), with the environment changes given.
std::string TableOnTerminal(const std::string& dir, int columns, const std::vector<std::string>& env) {
    PtySession s;
    s.windowColumns = columns;
    std::vector<std::string> environment = {"LC_ALL=C"};
    environment.insert(environment.end(), env.begin(), env.end());
    if (!PtyStart(&s, SYSOP_USERS_BINARY, {"list"}, dir, environment)) return "";
    EXPECT_EQ(PtyWaitExit(&s), 0);
    std::string text;
    for (char c : s.output)
        if (c != '\r') text += c;  // the terminal turns each line feed into CR LF
    return text;
}

TEST(List, TableFitsTheWidthWhateverTheValues) {
    Scratch scratch;
    std::vector<UserRecord> board = Board();
    const char* longName = "Bartholomew Fitzgerald-Montgomery";  // 33 characters
    const char* longCity = "Truth Or Consequences Nm";
    UserRecord widest = MakeCaller(longName, longCity, "02 Jan 80  10:00:00", -32768, -32768, DeletedFlag);
    SetWord(widest.Debit, uint16_t(-32768));
    SetWord(widest.TimesCalled, 65535);
    SetWord(widest.MsgArea, 65535);
    SetWord(widest.FileArea, 65535);
    board.push_back(widest);
    WriteBytes(scratch.Path("user.bbs"), Join(board));
    struct Case {
        const char* label;
        int columns;  // of the terminal; -1: output to a file
        std::vector<std::string> env;
        size_t width;       // the most a line may take
        bool wholeTexts;    // the long name and city shown whole
    };
    const Case cases[] = {
        {"output to a file, COLUMNS ignored", -1, {"COLUMNS=200"}, 80, false},
        {"a terminal of 132 columns", 132, {"COLUMNS=60"}, 132, true},
        {"a terminal of 100 columns", 100, {}, 100, false},
        {"a terminal that reports no size, COLUMNS", 0, {"COLUMNS=150"}, 150, true},
        {"a terminal that reports no size, no COLUMNS", 0, {"COLUMNS"}, 80, false},
        {"a terminal of 40 columns", 40, {}, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out;
        if (c.columns < 0) {
            setenv("COLUMNS", "200", 1);
            UsersRun run = RunUsers({"list"}, scratch.dir, "C");
            unsetenv("COLUMNS");
            EXPECT_EQ(run.Code, 0) << run.Err;
            out = run.Out;
        } else {
            out = TableOnTerminal(scratch.dir, c.columns, c.env);
        }
        std::vector<std::string> lines = SplitLines(out);
        ASSERT_EQ(lines.size(), board.size() + 2) << out;
        size_t longest = 0;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), c.width) << line;
            longest = std::max(longest, line.size());
        }
        // Texts are cut only to fill the width, never further; on a
        // narrower terminal the columns that do not fit are left out whole.
        if (!c.wholeTexts && c.width >= 80) {
            EXPECT_EQ(longest, c.width);
        }
        std::istringstream headings(lines[0]);
        std::string heading;
        while (headings >> heading)
            EXPECT_NE(std::string(" Rec Name City Priv Last call Days Calls Credit Debit Areas ").find(" " + heading + " "),
                      std::string::npos)
                << heading;
        EXPECT_EQ(lines.back(), "* marked deleted");
        const std::string& row = lines[board.size()];
        EXPECT_EQ(row.find(longName) != std::string::npos, c.wholeTexts) << row;
        EXPECT_EQ(row.find(longCity) != std::string::npos, c.wholeTexts) << row;
        // Numbers are never cut while the width holds the columns at all.
        if (c.width >= 80) {
            for (const char* number : {"-32768", "65535", "-327.68 -327.68", "65535/65535"})
                EXPECT_NE(row.find(number), std::string::npos) << number << " in " << row;
        }
        EXPECT_EQ(row.substr(0, 5), "  6* ") << row;
    }
}

// Each column is as wide as the longest value of the records shown, or
// its heading.
TEST(List, ColumnsAreAsWideAsTheValuesShown) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join(Board()));
    UsersRun run = RunUsers({"list", "--name", "smith"}, scratch.dir, "C");
    ASSERT_EQ(run.Code, 0) << run.Err;
    std::vector<std::string> lines = SplitLines(run.Out);
    ASSERT_EQ(lines.size(), 4u) << run.Out;
    EXPECT_EQ(lines[0], "Rec  Name      City     Priv   Last call Days Calls Credit Debit Areas");
    EXPECT_EQ(lines[1].substr(0, 31), "  1  Ann Smith Waco Tx  Normal ") << lines[1];
    EXPECT_EQ(lines[2].substr(0, 31), "  4* Dee Smith Tulsa Ok Twit   ") << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 18), "  2.50  0.00   1/1") << lines[2];
}

}  // namespace
