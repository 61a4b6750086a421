// import refuses what cannot be stored as written, names the line or
// element and the field of every such value, and then writes nothing;
// what is storable but a problem for check comes in with a warning, or is
// refused under --strict.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/e2e/users/users_run.h"

namespace {

std::vector<UserRecord> Board() {
    return {MakeCaller("Ann Able", "Waco Tx", "05 Mar 84  09:07:03"),
            MakeCaller("Bob Brown", "Dallas Tx", "06 Mar 84  09:07:03")};
}

// The board's CSV export as rows of cells (it has no commas or quotes in
// its values), and back.
std::vector<std::vector<std::string>> Rows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::istringstream cellStream(line);
        std::string cell;
        while (std::getline(cellStream, cell, ',')) cells.push_back(cell);
        if (!line.empty() && line.back() == ',') cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

std::string Csv(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + row[i];
        text += "\r\n";
    }
    return text;
}

void SetCell(std::vector<std::vector<std::string>>* rows, size_t row, const std::string& column,
             const std::string& value) {
    for (size_t c = 0; c < (*rows)[0].size(); ++c)
        if ((*rows)[0][c] == column) (*rows)[row][c] = value;
}

struct Fixture {
    Scratch Folder;
    std::vector<std::vector<std::string>> Rows;
    nlohmann::json Json;
    Fixture() {
        WriteBytes(Folder.Path("user.bbs"), Join(Board()));
        Rows = ::Rows(RunUsers({"export", "--with-passwords"}, Folder.dir).Out);
        Json = nlohmann::json::parse(RunUsers({"export", "--with-passwords", "--format", "json"}, Folder.dir).Out);
    }
};

TEST(Import, RefusesWhatCannotBeStoredAndWritesNothing) {
    struct Case {
        const char* label;
        void (*edit)(Fixture*);
        bool json;
        std::vector<std::string> messages;  // every one must be reported
    };
    const Case cases[] = {
        {"text too long", [](Fixture* f) { SetCell(&f->Rows, 2, "Name", std::string(40, 'x')); }, false,
         {"line 3: Name: longer than its field (40 of 36 bytes)"}},
        {"numbers out of range",
         [](Fixture* f) {
             SetCell(&f->Rows, 1, "TimesCalled", "70000");
             SetCell(&f->Rows, 2, "Credit", "-40000");
         },
         false,
         {"line 2: TimesCalled: not a number from 0 to 65535", "line 3: Credit: not a number from -32768 to 32767"}},
        {"privilege name not on the table", [](Fixture* f) { SetCell(&f->Rows, 1, "Privilege", "Wizard"); }, false,
         {"line 2: Privilege: not a privilege name"}},
        {"malformed hex",
         [](Fixture* f) {
             SetCell(&f->Rows, 1, "OpaqueText", "zz");
             SetCell(&f->Rows, 2, "NameTail", "abc");
         },
         false, {"line 2: OpaqueText: malformed hex", "line 3: Name: malformed hex in NameTail"}},
        {"missing column",
         [](Fixture* f) {
             for (auto& row : f->Rows) row.erase(row.begin() + 3);  // City
         },
         false, {"line 1: City: missing column"}},
        {"character outside code page 437", [](Fixture* f) { SetCell(&f->Rows, 1, "City", "Price \xE2\x82\xAC"); },
         false, {"line 2: City: a character that code page 437 does not have"}},
        {"json missing field", [](Fixture* f) { f->Json["Records"][1].erase("Debit"); }, true,
         {"element 2: Debit: missing field"}},
        {"json wrong type", [](Fixture* f) { f->Json["Records"][0]["Flags"] = true; }, true,
         {"element 1: Flags: wrong type"}},
        {"json too long", [](Fixture* f) { f->Json["Records"][0]["Password"] = std::string(17, 'p'); }, true,
         {"element 1: Password: longer than its field (17 of 16 bytes)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        c.edit(&f);
        std::string from = c.json ? "edited.json" : "edited.csv";
        WriteBytes(f.Folder.Path(from), c.json ? f.Json.dump() : Csv(f.Rows));
        auto before = FolderImage(f.Folder.dir);
        UsersRun run = RunUsers({"import", "--from", from, "-f", "new.bbs"}, f.Folder.dir);
        EXPECT_EQ(run.Code, 1);
        for (const std::string& message : c.messages)
            EXPECT_NE(run.Err.find("sysop-users: " + from + ": " + message), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("nothing written"), std::string::npos) << run.Err;
        EXPECT_EQ(FolderImage(f.Folder.dir), before);
    }
}

TEST(Import, StorableProblemsWarnOrRefuseWhenStrict) {
    Fixture f;
    SetCell(&f.Rows, 1, "LastCalled", "31 Feb 84  09:07:03");
    SetCell(&f.Rows, 2, "Privilege", "3");
    WriteBytes(f.Folder.Path("edited.csv"), Csv(f.Rows));
    auto before = FolderImage(f.Folder.dir);
    UsersRun strict = RunUsers({"import", "--strict", "--from", "edited.csv", "-f", "new.bbs"}, f.Folder.dir);
    EXPECT_EQ(strict.Code, 1);
    EXPECT_EQ(FolderImage(f.Folder.dir), before);

    UsersRun run = RunUsers({"import", "--from", "edited.csv", "-f", "new.bbs"}, f.Folder.dir);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_NE(run.Err.find("warning: line 2: LastCalled: does not read as a date"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("warning: line 3: Privilege: not on the privilege table"), std::string::npos) << run.Err;
    std::vector<UserRecord> back = ReadCallerFile(f.Folder.Path("new.bbs"));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[0].LastCalled, "31 Feb 84  09:07:03");
    EXPECT_EQ(SignedWord(back[1].Privilege), 3);
}

TEST(Import, RefusesATargetThatExists) {
    Fixture f;
    WriteBytes(f.Folder.Path("export.csv"), Csv(f.Rows));
    auto before = FolderImage(f.Folder.dir);
    UsersRun run = RunUsers({"import", "--from", "export.csv", "-f", "user.bbs"}, f.Folder.dir);
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Err.find("user.bbs: exists already"), std::string::npos) << run.Err;
    EXPECT_EQ(FolderImage(f.Folder.dir), before);
}

}  // namespace

namespace {

// A spreadsheet that saves UTF-8 puts a byte order mark first; the file
// still comes back as it was.
TEST(Import, TakesTheByteOrderMarkOfASpreadsheet) {
    Fixture f;
    WriteBytes(f.Folder.Path("saved.csv"), "\xEF\xBB\xBF" + Csv(f.Rows));
    UsersRun run = RunUsers({"import", "--from", "saved.csv", "-f", "new.bbs"}, f.Folder.dir);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_TRUE(ReadFileBytes(f.Folder.Path("new.bbs")) == Join(Board()));
}

}  // namespace
