// The query module over a small board: the view's columns hold what the
// record layer reads from each record (UTF-8 text, stamps or NULL, ages by
// the mark-old rule, money in dollars), where and sort pick and order the
// records, record-number constraints never lose a row across read blocks,
// LIKE folds the board's accented letters, a selected row's bytes are the
// record's, and a file cut short while it is read is a read error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "query/query.h"
#include "system/files.h"
#include "tests/support/testfiles.h"
#include "tools/callerfile.h"
#include "userfile/stamp.h"

namespace {

const char Today[DateStampSize] = "24 Dec 26  12:00:00";

std::vector<UserRecord> Board() {
    std::vector<UserRecord> r = {
        MakeCaller("Hans M\x81ller", "Z\x81rich", "20 Dec 26  08:30:00"),
        MakeCaller("Ren\x82" "e Dubois", "Montr\x82" "al", "", Twit, -150, DeletedFlag),
        MakeCaller("Bob Baker", "Waco Tx", "01 Jan 25  23:59:59", Sysop, 250),
        MakeCaller("\x99zt\x81rk", "Berlin", "24 Dec 26  00:00:00", 3, 151, 0x0101),
        MakeCaller("Ann Able", "Austin Tx", "05 Mar 84  09:07:03", Normal, 0, DeletedFlag),
        MakeCaller("Cy Cook", "Waco Tx", "05 Mar 84  xx:yy:zz"),
        MakeCaller("Dee Dell", "Waco Tx", "31 Foo 99  10:00:00", Extra),
    };
    SetWord(r[0].TimesCalled, 150);
    SetWord(r[2].TimesCalled, 500);
    SetWord(r[2].UploadedK, 10);
    SetWord(r[4].TimesCalled, 101);
    SetWord(r[4].Debit, 5);
    SetWord(r[5].DownloadedK, 65535);
    return r;
}

struct QueryBoard {
    Scratch Folder;  // outlives the destructor's body, which closes the file
    std::string Dir = Folder.dir;
    std::string Path = Dir + "/user.bbs";
    int File = -1;
    QueryDatabase* Db = nullptr;
    explicit QueryBoard(const std::vector<UserRecord>& records) {
        WriteCallerFile(Path, records);
        File = FileOpen(Path.c_str(), OpenRead);
        std::string error;
        Db = OpenQueryDatabase(File, Today, &error);
        EXPECT_NE(Db, nullptr) << error;
    }
    ~QueryBoard() {
        CloseQueryDatabase(Db);
        FileClose(File);
    }
};

const char* const Null = "NULL";

// Every row of sql, each value as text (SQLite's own for numbers), NULL as
// Null; a failure as one row holding "error: " and the message.
std::vector<std::vector<std::string>> Rows(QueryDatabase* db, const std::string& sql) {
    std::string error;
    QueryStatement* q = PrepareQuery(db, sql, &error);
    if (!q) return {{"error: " + error}};
    std::vector<std::vector<std::string>> rows;
    QueryStep step;
    while ((step = StepQuery(q, &error)) == QueryRow) {
        std::vector<std::string> row;
        for (int c = 0; c < QueryColumnCount(q); ++c)
            row.push_back(QueryColumnKind(q, c) == QueryNull ? Null : QueryColumnText(q, c, nullptr));
        rows.push_back(row);
    }
    FinishQuery(q);
    if (step != QueryDone) return {{"error: " + error}};
    return rows;
}

std::string Value(QueryDatabase* db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows = Rows(db, sql);
    return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "not one value";
}

// The record numbers a selection gives, in its order; "error: ..." as the
// only entry when it is refused.
std::vector<std::string> Selected(QueryDatabase* db, const std::string& where, const std::string& sort) {
    std::string error;
    bool inSort = false;
    QueryStatement* q = SelectCallers(db, where, sort, &error, &inSort);
    if (!q) return {std::string("error: ") + (inSort ? "--sort: " : "--where: ") + error};
    std::vector<std::string> numbers;
    while (StepQuery(q, &error) == QueryRow) numbers.push_back(QueryColumnText(q, 0, nullptr));
    FinishQuery(q);
    return numbers;
}

std::vector<std::string> Numbers(std::initializer_list<int> list) {
    std::vector<std::string> out;
    for (int n : list) out.push_back(std::to_string(n));
    return out;
}

TEST(QueryView, ColumnsAreTheFieldsAnEditorMayShow) {
    QueryBoard board(Board());
    std::string error;
    QueryStatement* q = PrepareQuery(board.Db, "SELECT * FROM callers", &error);
    ASSERT_NE(q, nullptr) << error;
    std::vector<std::string> names;
    for (int c = 0; c < QueryColumnCount(q); ++c) names.push_back(QueryColumnName(q, c));
    FinishQuery(q);
    // No password and none of the board's own bytes.
    const std::vector<std::string> expected = {
        "Record",    "Name",  "City",   "FirstCalled", "TimesCalled", "MsgArea", "Privilege", "PrivilegeName",
        "LastCalled", "DaysSince", "Flags", "Marked", "UploadedK", "DownloadedK", "FileArea", "Credit", "Debit"};
    EXPECT_EQ(names, expected);
}

TEST(QueryView, ColumnsHoldWhatTheRecordLayerReads) {
    QueryBoard board(Board());
    struct Case {
        const char* sql;
        const char* value;
    };
    const Case cases[] = {
        {"SELECT Name FROM callers WHERE Record = 1", "Hans M\xC3\xBCller"},
        {"SELECT City FROM callers WHERE Record = 2", "Montr\xC3\xA9" "al"},
        {"SELECT Name FROM callers WHERE Record = 4", "\xC3\x96zt\xC3\xBCrk"},
        {"SELECT LastCalled FROM callers WHERE Record = 1", "2026-12-20 08:30:00"},
        {"SELECT FirstCalled FROM callers WHERE Record = 3", "2025-01-01 23:59:59"},
        {"SELECT LastCalled FROM callers WHERE Record = 2", Null},                  // no date
        {"SELECT LastCalled FROM callers WHERE Record = 6", "1984-03-05 00:00:00"},  // no time
        {"SELECT LastCalled FROM callers WHERE Record = 7", Null},                  // no month
        {"SELECT DaysSince FROM callers WHERE Record = 1", "4"},
        {"SELECT DaysSince FROM callers WHERE Record = 4", "0"},
        {"SELECT DaysSince FROM callers WHERE Record = 2", Null},
        {"SELECT Credit FROM callers WHERE Record = 2", "-1.5"},
        {"SELECT Credit FROM callers WHERE Record = 4", "1.51"},
        {"SELECT Debit FROM callers WHERE Record = 5", "0.05"},
        {"SELECT typeof(Credit) FROM callers WHERE Record = 1", "real"},
        {"SELECT Privilege || ' ' || PrivilegeName FROM callers WHERE Record = 2", "-2 Twit"},
        {"SELECT PrivilegeName FROM callers WHERE Record = 4", Null},  // off the table
        {"SELECT Flags || ' ' || Marked FROM callers WHERE Record = 4", "257 1"},
        {"SELECT Marked FROM callers WHERE Record = 3", "0"},
        {"SELECT DownloadedK FROM callers WHERE Record = 6", "65535"},
        {"SELECT count(*) FROM callers", "7"},
    };
    for (const Case& c : cases) EXPECT_EQ(Value(board.Db, c.sql), c.value) << c.sql;
    // The age is the mark-old rule's, a damaged month and all.
    std::vector<UserRecord> records = Board();
    for (int n : {3, 5, 6, 7})
        EXPECT_EQ(Value(board.Db, "SELECT DaysSince FROM callers WHERE Record = " + std::to_string(n)),
                  std::to_string(DaysBetween(records[size_t(n - 1)].LastCalled, Today)))
            << n;
}

TEST(QueryView, WhereAndSortPickAndOrderRecords) {
    QueryBoard board(Board());
    struct Case {
        const char* where;
        const char* sort;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"", "", Numbers({1, 2, 3, 4, 5, 6, 7})},
        {"PrivilegeName = 'Normal' AND TimesCalled > 100 AND UploadedK = 0", "", Numbers({1, 5})},
        {"Name LIKE '%m\xC3\xBCller%'", "", Numbers({1})},
        {"Name LIKE '%M\xC3\x9CLLER%' OR City LIKE 'montr\xC3\x89%'", "", Numbers({1, 2})},
        {"Name = '\xC3\x96zt\xC3\xBCrk'", "", Numbers({4})},
        {"LastCalled IS NULL", "", Numbers({2, 7})},
        {"DaysSince IS NULL", "", Numbers({2})},
        {"DaysSince > 365", "", Numbers({3, 5, 6, 7})},
        {"Credit < 0", "", Numbers({2})},
        {"Credit > 1.5", "", Numbers({3, 4})},
        {"Credit = -1.5 OR Debit = 0.05", "", Numbers({2, 5})},
        {"Marked", "", Numbers({2, 4, 5})},
        {"PrivilegeName IS NULL", "", Numbers({4})},
        {"date(LastCalled) BETWEEN '1984-01-01' AND '1999-12-31'", "", Numbers({5, 6})},
        {"Record BETWEEN 2 AND 4", "", Numbers({2, 3, 4})},
        {"Name IN (SELECT Name FROM callers WHERE Marked) AND City LIKE 'a%'", "", Numbers({5})},
        {"", "Name", Numbers({5, 3, 6, 7, 1, 2, 4})},
        {"", "DaysSince DESC", Numbers({5, 6, 7, 3, 1, 4, 2})},  // NULL is the least
        {"", "Marked DESC", Numbers({2, 4, 5, 1, 3, 6, 7})},     // alike stay in file order
        {"", "Credit, Record DESC", Numbers({2, 7, 6, 5, 1, 4, 3})},
        {"City = 'Waco Tx'", "TimesCalled DESC", Numbers({3, 6, 7})},
        {"", "length(Name), 1 DESC", Numbers({4, 6, 7, 5, 3, 1, 2})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Selected(board.Db, c.where, c.sort), c.records) << c.where << " / " << c.sort;
}

// A where or sort is one expression or list: what would change the
// statement round it, or do more than read, is refused as it compiles.
TEST(QueryView, WhereAndSortStayInTheirPlace) {
    QueryBoard board(Board());
    struct Case {
        const char* where;
        const char* sort;
        const char* message;
    };
    const Case cases[] = {
        {"1) UNION SELECT Record FROM callers WHERE (1", "", "--where: near \")\": syntax error"},
        {"1) OR (1", "", "--where: near \")\": syntax error"},
        {"Marked) --", "", "--where: near \")\": syntax error"},
        {"1 /*", "", "--where: incomplete input"},
        {"(1", "", "--where: incomplete input"},
        {"1 UNION SELECT 2", "", "--where: near \"UNION\": syntax error"},
        {"1 LIMIT 1", "", "--where: near \"LIMIT\": syntax error"},
        {"1; DELETE FROM callers", "", "--where: only one statement"},
        {"count(*) > 1", "", "--where: misuse of aggregate"},
        {"$x IS NULL", "", "--where: no value for the parameter $x"},
        {"Record IN (SELECT rowid FROM sqlite_master)", "", "--where: access to sqlite_master"},
        {"", "Name LIMIT 1", "--sort: near \"ASC\": syntax error"},
        {"", "Name LIMIT 1 OFFSET 2", "--sort: near \",\": syntax error"},
        {"", "Name) UNION SELECT (1", "--sort: near \")\": syntax error"},
        {"", "Name; PRAGMA cache_size", "--sort: only one statement"},
        {"", "Password", "--sort: no such column: Password"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got = Selected(board.Db, c.where, c.sort);
        ASSERT_EQ(got.size(), 1u) << c.where << c.sort;
        EXPECT_EQ(got[0].rfind(std::string("error: ") + c.message, 0), 0u) << c.where << c.sort << ": " << got[0];
    }
    // What a balanced text with a comment or a string can do is still one
    // expression.
    EXPECT_EQ(Selected(board.Db, "Record = 3 -- the sysop", ""), Numbers({3}));
    EXPECT_EQ(Selected(board.Db, "Name <> ')) UNION SELECT 1 --' AND Record < 3", ""), Numbers({1, 2}));
}

// The view narrows what it reads by the record number; SQLite checks each
// row again, so the narrowing must never drop a row that matches. Every
// condition gives the same rows as the same condition on the number cast
// to an integer, which compares alike but is no constraint the view sees.
// Over three read blocks.
TEST(QueryView, RecordConstraintsKeepEveryMatchingRow) {
    std::vector<UserRecord> records;
    for (int i = 0; i < 1500; ++i) records.push_back(MakeCaller("Some One", "Waco Tx", "01 Jan 25  10:00:00"));
    QueryBoard board(records);
    const char* const conditions[] = {
        "Record = 3", "Record = '3'", "Record = 3.0", "Record = 2.5", "Record > 2.5", "Record >= 728",
        "Record < 730", "Record <= 729.5", "Record BETWEEN 727 AND 1457", "Record > 1499", "Record > 1500",
        "Record < 1", "Record IN (1, 728, 729, 1456, 1457, 1500, 1501)", "Record < 'abc'", "Record > NULL",
        "Record <= 1e300", "Record > -1e300", "Record = 9223372036854775807", "Record > 5 AND Record < 3",
        "Record >= 10 AND Record >= 700 AND Record < 800", "729 <= Record AND 731 > Record", "Record > x'00'",
        "Record < '729'", "Record = -1", "Record > -9223372036854775808",
    };
    for (const char* condition : conditions) {
        std::string plain = condition;
        const std::string cast = "CAST(Record AS INTEGER)";
        for (size_t at = 0; (at = plain.find("Record", at)) != std::string::npos; at += cast.size())
            plain.replace(at, 6, cast);
        std::string count = "SELECT count(*), coalesce(min(Record), 0), coalesce(max(Record), 0) FROM callers WHERE ";
        std::vector<std::vector<std::string>> narrowed = Rows(board.Db, count + condition);
        EXPECT_EQ(narrowed, Rows(board.Db, count + plain)) << condition;
        EXPECT_EQ(narrowed[0].size(), 3u) << condition << ": " << narrowed[0][0];
    }
    EXPECT_EQ(Value(board.Db, "SELECT count(*) FROM callers WHERE Record BETWEEN 727 AND 1457"), "731");
}

TEST(QueryView, LikeFoldsTheBoardsLetters) {
    QueryBoard board({});
    struct Case {
        const char* text;
        const char* pattern;
        const char* value;  // of text LIKE pattern
    };
    const Case cases[] = {
        {"M\xC3\xBCller", "%M\xC3\x9CLLER%", "1"},
        {"\xC3\x89" "cole", "\xC3\xA9" "COLE", "1"},
        {"\xCE\xA3", "\xCF\x83", "1"},          // Greek capital and small sigma
        {"\xC3\x97", "\xC3\xB7", "0"},          // the times and division signs are no letters
        {"\xC3\x9F", "SS", "0"},                // no letter becomes two
        {"a\xC3\xBC" "c", "a_c", "1"},          // _ is one character, not one byte
        {"ac", "a_c", "0"},
        {"abcabd", "%abd", "1"},
        {"aaa", "%a%a%a%", "1"},
        {"aa", "%a%a%a%", "0"},
        {"", "%", "1"},
        {"", "_", "0"},
        {"x", "", "0"},
        {"Bob", "b%B", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(board.Db, std::string("SELECT '") + c.text + "' LIKE '" + c.pattern + "'"), c.value)
            << c.text << " LIKE " << c.pattern;
    EXPECT_EQ(Value(board.Db, "SELECT '100%' LIKE '100!%' ESCAPE '!'"), "1");
    EXPECT_EQ(Value(board.Db, "SELECT '1000' LIKE '100!%' ESCAPE '!'"), "0");
    EXPECT_EQ(Value(board.Db, "SELECT 'a_b' NOT LIKE 'a!_b' ESCAPE '!'"), "0");
    EXPECT_EQ(Value(board.Db, "SELECT NULL LIKE 'a'"), Null);
    EXPECT_EQ(Value(board.Db, "SELECT 'a' LIKE NULL"), Null);
    EXPECT_EQ(Value(board.Db, "SELECT 'a' LIKE 'a' ESCAPE 'ab'").rfind("error: ESCAPE expression must be a single", 0),
              0u);
}

// A selected row's bytes are the record's own, from the reader's block in
// file order and read again after a sort, with a second cursor open in a
// subquery.
TEST(QueryView, SelectedRowsBringTheirRecords) {
    std::vector<UserRecord> records;
    for (int i = 0; i < 800; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Caller %d", (i * 7919) % 800);
        records.push_back(MakeCaller(name, "Waco Tx", "01 Jan 25  10:00:00", Normal, 0, i % 3 ? 0 : DeletedFlag));
    }
    QueryBoard board(records);
    const char* const sorts[] = {"", "Name DESC"};
    for (const char* sort : sorts) {
        std::string error;
        bool inSort;
        QueryStatement* q = SelectCallers(board.Db, "Marked OR Name IN (SELECT Name FROM callers WHERE Record > 700)",
                                          sort, &error, &inSort);
        ASSERT_NE(q, nullptr) << error;
        unsigned seen = 0;
        while (StepQuery(q, &error) == QueryRow) {
            unsigned long number = 0;
            const UserRecord* r = SelectedCaller(q, &number);
            ASSERT_NE(r, nullptr);
            ASSERT_GE(number, 1u);
            ASSERT_LE(number, records.size());
            EXPECT_EQ(std::memcmp(r, &records[number - 1], RecordSize), 0) << sort << " record " << number;
            ++seen;
        }
        FinishQuery(q);
        EXPECT_EQ(seen, 267u + 67u) << sort;  // every third, and the unmarked from 701 on
    }
}

TEST(QueryView, FileCutShortWhileReadIsAReadError) {
    std::vector<UserRecord> records(1500, MakeCaller("Some One", "Waco Tx", ""));
    QueryBoard board(records);
    std::string error;
    QueryStatement* q = PrepareQuery(board.Db, "SELECT Name FROM callers", &error);
    ASSERT_NE(q, nullptr) << error;
    ASSERT_EQ(StepQuery(q, &error), QueryRow);
    // The board cuts the file within the second read block.
    ASSERT_EQ(truncate(board.Path.c_str(), 800 * RecordSize), 0);
    QueryStep step;
    unsigned rows = 1;
    while ((step = StepQuery(q, &error)) == QueryRow) ++rows;
    FinishQuery(q);
    EXPECT_EQ(step, QueryReadFailed);
    EXPECT_EQ(error, "read error");
    EXPECT_LT(rows, 800u);
}

}  // namespace
