// import refuses what cannot be stored as written, names the line or
// element and the field of every such value, and then writes nothing;
// what is storable but a problem for check comes in with a warning, or is
// refused under --strict.
#include <gtest/gtest.h>

#include <algorithm>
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
        // The export's lines end in CR LF and getline takes only the LF, so the CR would stay on
        // the last cell.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::istringstream cellStream(line);
        std::string cell;
        while (std::getline(cellStream, cell, ',')) cells.push_back(cell);
        // getline gives no cell after a final comma: "a,b," yields a and b. Without this a row
        // that ends in an empty cell would come out one cell short, and a reversed or widened row
        // would no longer line up with its header.
        if (!line.empty() && line.back() == ',') cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

// Quotes nothing, so a comma put into a cell by an edit would split it in two. A row of "a", ""
// and "b" becomes "a,,b" with CR LF after it.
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

// A fresh folder with the board in user.bbs, and its export held both as CSV cells and as parsed
// JSON. A test edits either one and writes it out itself. Passwords are exported too, as import
// warns when they were left out and the file could not come back byte for byte.
struct Fixture {
    Scratch Folder;
    std::vector<std::vector<std::string>> Rows;
    nlohmann::json Json;
    Fixture() {
        WriteBytes(Folder.Path("user.bbs"), Join(Board()));
        // The member Rows hides the function of that name here, so the call needs the :: in front.
        Rows = ::Rows(RunUsers({"export", "--with-passwords"}, Folder.dir).Out);
        Json = nlohmann::json::parse(RunUsers({"export", "--with-passwords", "--format", "json"}, Folder.dir).Out);
    }
};

// Each case edits a fresh export in one way, or in several at once to show that import goes on
// past the first bad value and reports the others too.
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
             // One past each end: 70000 is over the unsigned 16-bit limit of 65535, and -40000 is
             // under the signed one of -32768.
             SetCell(&f->Rows, 1, "TimesCalled", "70000");
             SetCell(&f->Rows, 2, "Credit", "-40000");
         },
         false,
         {"line 2: TimesCalled: not a number from 0 to 65535", "line 3: Credit: not a number from -32768 to 32767"}},
        {"privilege name not on the table", [](Fixture* f) { SetCell(&f->Rows, 1, "Privilege", "Wizard"); }, false,
         {"line 2: Privilege: not a privilege name"}},
        {"malformed hex",
         [](Fixture* f) {
             // Two ways to be malformed: "zz" has no hex digits, and "abc" has an odd number of
             // them, so its last byte is only half there. The second is reported under Name, the
             // field whose tail it is.
             SetCell(&f->Rows, 1, "OpaqueText", "zz");
             SetCell(&f->Rows, 2, "NameTail", "abc");
         },
         false, {"line 2: OpaqueText: malformed hex", "line 3: Name: malformed hex in NameTail"}},
        {"missing column",
         [](Fixture* f) {
             // The header row loses its cell as well, so the rows still agree in width and the
             // missing column is what is left to report.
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
        {"json numbers past 64 bits",
         [](Fixture* f) {
             // Values that could pass if they were cut to a smaller type before the range check:
             // 2^64-1 read as signed 64 bits is -1, 2^64-2 is -2, and the low 16 bits of -2^63 are
             // 0. 1e30 is a floating-point number beyond any 64-bit integer. The messages must
             // show each value as it was given.
             f->Json["Records"][0]["Credit"] = 18446744073709551615ull;
             f->Json["Records"][1]["Privilege"] = 18446744073709551614ull;
             // Written as a subtraction because 9223372036854775808 does not fit a long long
             // before the minus sign is applied.
             f->Json["Records"][1]["TimesCalled"] = -9223372036854775807ll - 1;
             f->Json["Records"][0]["Debit"] = 1e30;
         },
         true,
         {"element 1: Credit: not a number from -32768 to 32767: 18446744073709551615",
          "element 2: Privilege: not a privilege name or a number from -32768 to 32767: 18446744073709551614",
          "element 2: TimesCalled: not a number from 0 to 65535: -9223372036854775808",
          "element 1: Debit: not a number from -32768 to 32767: 1e+30"}},
        {"json number for a text", [](Fixture* f) { f->Json["Records"][0]["NameTail"] = 12; }, true,
         {"element 1: NameTail: wrong type: a string expected"}},
        {"json text for a number", [](Fixture* f) { f->Json["Records"][1]["MsgArea"] = "1"; }, true,
         {"element 2: MsgArea: wrong type: a number expected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        c.edit(&f);
        std::string from = c.json ? "edited.json" : "edited.csv";
        WriteBytes(f.Folder.Path(from), c.json ? f.Json.dump() : Csv(f.Rows));
        // Taken after the input file is written, so a difference afterwards can only come from the
        // import, a leftover temporary file included.
        auto before = FolderImage(f.Folder.dir);
        UsersRun run = RunUsers({"import", "--from", from, "-f", "new.bbs"}, f.Folder.dir);
        EXPECT_EQ(run.Code, 1);
        for (const std::string& message : c.messages)
            EXPECT_NE(run.Err.find("sysop-users: " + from + ": " + message), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("nothing written"), std::string::npos) << run.Err;
        EXPECT_EQ(FolderImage(f.Folder.dir), before);
    }
}

// The strict run must come first: it is refused and leaves no new.bbs, so the second run can use
// the same target. The other way round, the strict run would be refused because the target exists.
TEST(Import, StorableProblemsWarnOrRefuseWhenStrict) {
    Fixture f;
    // A date that no calendar has but that fits its field as text, so it can be stored as written.
    SetCell(&f.Rows, 1, "LastCalled", "31 Feb 84  09:07:03");
    // A number is taken where the name "Wizard" is refused: 3 fits the field although the
    // privilege table has no such entry.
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
    // Stops here on a wrong count, since the lines below index both records.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[0].LastCalled, "31 Feb 84  09:07:03");
    EXPECT_EQ(SignedWord(back[1].Privilege), 3);
}

// The CSV is the unedited export, so the target is the only thing left to refuse. The folder image
// shows that user.bbs keeps its bytes.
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
    // The mark stands right before the header's first cell; if it were not skipped it would become
    // part of that column's name.
    WriteBytes(f.Folder.Path("saved.csv"), "\xEF\xBB\xBF" + Csv(f.Rows));
    UsersRun run = RunUsers({"import", "--from", "saved.csv", "-f", "new.bbs"}, f.Folder.dir);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_TRUE(ReadFileBytes(f.Folder.Path("new.bbs")) == Join(Board()));
}

// Files whose structure is not an export's: each is refused with its line
// or element, and nothing is written.
TEST(Import, RefusesMalformedStructure) {
    // Counted from a real export, so the expected message for the wide row follows the columns
    // when they change.
    const size_t width = Fixture().Rows[0].size();  // the export's columns
    struct Case {
        const char* label;
        // Returns the text rather than editing the fixture, because a parsed JSON object cannot
        // hold the same key twice; such cases have to be spliced into the dumped text.
        std::string (*make)(Fixture&);  // the file to import
        bool json;
        std::string message;
    };
    const Case cases[] = {
        {"records a text",
         [](Fixture& f) {
             f.Json["Records"] = "x";
             return f.Json.dump();
         },
         true, "Records: not an array of records"},
        {"records a number",
         [](Fixture& f) {
             f.Json["Records"] = 5;
             return f.Json.dump();
         },
         true, "Records: not an array of records"},
        {"records twice",
         [](Fixture& f) {
             std::string text = f.Json.dump();
             // Drops the closing brace, adds a second Records with the same content and closes the
             // object again, so only the repetition is wrong.
             return text.substr(0, text.size() - 1) + ",\"Records\":" + f.Json["Records"].dump() + "}";
         },
         true, "Records: given twice"},
        {"a key twice in a record",
         [](Fixture& f) {
             std::string text = f.Json.dump();
             // Relies on dump() putting no space after the colon. The city is Bob's, so the extra
             // key lands in element 2.
             size_t at = text.find("\"City\":\"Dallas Tx\"");
             return text.insert(at, "\"City\":\"Austin Tx\",");
         },
         true, "element 2: City: given twice"},
        {"a record an array",
         [](Fixture& f) {
             f.Json["Records"][1] = nlohmann::json::array({1, 2});
             return f.Json.dump();
         },
         true, "element 2: not an object"},
        {"a column twice",
         [](Fixture& f) {
             // Every row, header included, gets a copy of its Name cell at the end, so the widths
             // agree and only the repeated name is wrong.
             for (auto& row : f.Rows) row.push_back(row[1]);
             return Csv(f.Rows);
         },
         false, "line 1: Name: a second column of this name"},
        {"a row wider than the header",
         [](Fixture& f) {
             f.Rows[2].push_back("stray");
             return Csv(f.Rows);
         },
         false, "line 3: " + std::to_string(width + 1) + " cells where the header has " + std::to_string(width)},
        {"the trailing row's hex outside the name column",
         [](Fixture& f) {
             std::vector<std::string> trailing(f.Rows[0].size());
             trailing[0] = "trailing";
             trailing[3] = "0102";
             f.Rows.push_back(trailing);
             return Csv(f.Rows);
         },
         false, "line 4: a trailing row has the hex of the bytes in its Name column and nothing else"},
        {"two trailing rows",
         [](Fixture& f) {
             std::vector<std::string> trailing(f.Rows[0].size());
             trailing[0] = "trailing";
             trailing[1] = "0102";
             f.Rows.push_back(trailing);
             f.Rows.push_back(trailing);
             return Csv(f.Rows);
         },
         false, "line 5: a second trailing row"},
        {"an encoding not known",
         [](Fixture& f) {
             // The header's first cell names the encoding of the file in brackets.
             f.Rows[0][0] = "Record (latin1)";
             return Csv(f.Rows);
         },
         false, "line 1: Record (latin1): not an encoding import reads (UTF-8 or CP437)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        std::string from = c.json ? "edited.json" : "edited.csv";
        WriteBytes(f.Folder.Path(from), c.make(f));
        auto before = FolderImage(f.Folder.dir);
        UsersRun run = RunUsers({"import", "--from", from, "-f", "new.bbs"}, f.Folder.dir);
        EXPECT_EQ(run.Code, 1);
        EXPECT_NE(run.Err.find("sysop-users: " + from + ": " + c.message), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("nothing written"), std::string::npos) << run.Err;
        EXPECT_EQ(FolderImage(f.Folder.dir), before);
    }
}

// A spreadsheet may put the columns in another order: the trailing row's
// hex moves with the Name column, and the file comes back whole. The
// warning names the trailing row's own line.
TEST(Import, ReorderedColumnsKeepTheTrailingBytes) {
    Scratch scratch;
    // Two whole records and seven more bytes, too few for a third; the export gives those as a
    // trailing row.
    const std::string file = Join(Board()) + "partial";
    WriteBytes(scratch.Path("user.bbs"), file);
    std::vector<std::vector<std::string>> rows = Rows(RunUsers({"export", "--with-passwords"}, scratch.dir).Out);
    // The header, two callers and the trailing row.
    ASSERT_EQ(rows.size(), 4u);
    for (auto& row : rows) std::reverse(row.begin(), row.end());
    WriteBytes(scratch.Path("reversed.csv"), Csv(rows));
    UsersRun run = RunUsers({"import", "--from", "reversed.csv", "-f", "new.bbs"}, scratch.dir);
    EXPECT_EQ(run.Code, 0) << run.Err;
    // Compared whole, so a warning besides this one also fails the test.
    EXPECT_EQ(run.Err, "sysop-users: reversed.csv: warning: line 4: the file ends in part of a record, as the "
                       "exported one did\n");
    EXPECT_TRUE(ReadFileBytes(scratch.Path("new.bbs")) == file);

    // Exported without passwords this time, so two warnings are expected and the file is not
    // compared. It needs a target of its own, as new.bbs exists by now.
    WriteBytes(scratch.Path("export.json"), RunUsers({"export", "--format", "json"}, scratch.dir).Out);
    UsersRun json = RunUsers({"import", "--from", "export.json", "-f", "json.bbs"}, scratch.dir);
    EXPECT_EQ(json.Code, 0) << json.Err;
    EXPECT_NE(json.Err.find("export.json: warning: Trailing: the file ends in part of a record"), std::string::npos)
        << json.Err;
    EXPECT_NE(json.Err.find("export.json: warning: Password: passwords were left out"), std::string::npos)
        << json.Err;
}

// Values under a top-level key import does not read are skipped as they
// are parsed, never held: a large one costs no more memory than the
// records do.
TEST(Import, AnUnknownLargeValueIsNotHeld) {
    Fixture f;
    WriteBytes(f.Folder.Path("plain.json"), f.Json.dump());
    // Declared outside the block so that the size outlives the large strings, which are freed
    // before either run starts.
    size_t inputBytes;
    {
        // A run's peak counts the memory of this process as it was when it
        // forked: both runs below fork from it as it is after this.
        std::string records = f.Json["Records"][0].dump();
        // Builds an array of copies of one record, at least 4 MiB long. Each copy is followed by a
        // comma, and the last comma is then overwritten with the closing bracket.
        std::string extra = "[";
        while (extra.size() < (4u << 20)) extra += records + ",";
        extra.back() = ']';
        std::string text = f.Json.dump();
        // Goes in just before the object's closing brace, once as a plain array and once a level
        // deeper, so skipping must also work for nested values. Together they make the input a
        // little over 8 MiB.
        text.insert(text.size() - 1, ",\"Extra\":" + extra + ",\"Nested\":[" + extra + "]");
        WriteBytes(f.Folder.Path("extra.json"), text);
        inputBytes = text.size();
    }
    UsersRun plain = RunUsers({"import", "--from", "plain.json", "-f", "plain.bbs"}, f.Folder.dir);
    ASSERT_EQ(plain.Code, 0) << plain.Err;
    UsersRun run = RunUsers({"import", "--from", "extra.json", "-f", "new.bbs"}, f.Folder.dir);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_TRUE(ReadFileBytes(f.Folder.Path("new.bbs")) == Join(Board()));
    long inputKilobytes = long(inputBytes / 1024);
    // The plain run gives the cost of the program and the records, so the difference is what the
    // extra values cost. With an input of about 8 MiB the limit is about 4 MiB: reading the whole
    // text into memory would already exceed it.
    EXPECT_LT(run.PeakKilobytes - plain.PeakKilobytes, inputKilobytes / 2)
        << "peak " << run.PeakKilobytes << " KB, " << plain.PeakKilobytes << " KB for the plain export, input "
        << inputKilobytes << " KB";
}

}  // namespace
