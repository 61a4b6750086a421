// list: the filters pick the records the editor's own rules pick, the JSON
// parses, the table keeps to 80 columns, and text is UTF-8 only under a
// UTF-8 locale.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/users/users_run.h"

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
    EXPECT_EQ(lines, 6u);
    EXPECT_NE(utf8.Out.find("Jos\xC3\xA9 Cruz"), std::string::npos);
    EXPECT_NE(plain.Out.find("Jos\x82 Cruz"), std::string::npos);
}

}  // namespace
