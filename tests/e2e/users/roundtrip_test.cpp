// export then import gives back every file byte for byte: every byte value
// in the opaque fields, in the texts and behind their zeros, texts with no
// zero, values off the tables and a file cut short, in CSV and JSON, under
// a UTF-8 locale and under C. The exports parse with standard readers.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "tests/e2e/users/users_run.h"

namespace {

// Records that between them hold every byte value in each kind of place.
std::string EveryByteFile() {
    std::vector<UserRecord> records;
    for (unsigned i = 0; i < 14; ++i) {
        UserRecord r = MakeCaller("Ann Able", "Waco Tx", "05 Mar 84  09:07:03");
        for (unsigned k = 0; k < sizeof r.OpaqueText; ++k) r.OpaqueText[k] = (unsigned char)(i * 20 + k);
        // Texts of every non-zero byte, and every byte behind a short name.
        for (unsigned k = 0; k < sizeof r.City - 1; ++k) r.City[k] = char((i * 35 + k) % 255 + 1);
        for (unsigned k = 4; k < sizeof r.Name; ++k) r.Name[k] = char(i * 32 + k);
        r.Name[3] = 0;
        for (unsigned k = 6; k < sizeof r.Password; ++k) r.Password[k] = char(i * 10 + k);
        SetWord(r.OpaqueWordG, 0xFFFF - i);
        SetWord(r.Privilege, i % 2 ? uint16_t(-i) : i);  // on and off the table
        SetWord(r.Credit, uint16_t(-32768 + i));
        records.push_back(r);
    }
    std::memset(records[5].Name, 'Z', sizeof records[5].Name);  // no zero at all
    std::memset(records[6].LastCalled, 0xB3, sizeof records[6].LastCalled);
    return Join(records) + std::string("\x00\xff trailing \x01", 13);
}

// Bytes from a small xorshift generator: anything at all, in every field.
std::string NoiseFile(unsigned records) {
    std::string bytes(records * RecordSize + 101, '\0');
    uint32_t x = 0x2545F491;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

struct Source {
    const char* label;
    std::string bytes;
};

// A CSV file as a spreadsheet saved on DOS or Windows writes it: every
// line ending in CR LF, the line ends inside quoted fields left as they are.
std::string WithCrLf(const std::string& csv) {
    std::string text;
    bool quoted = false;
    for (char c : csv) {
        if (c == '"') quoted = !quoted;
        if (c == '\n' && !quoted) text += '\r';
        text += c;
    }
    return text;
}

TEST(ExportImport, RoundTripsEveryFileByteForByte) {
    const Source sources[] = {{"every byte", EveryByteFile()}, {"noise", NoiseFile(300)}};
    const char* formats[] = {"csv", "csv, lines ended in CR LF", "json"};
    const char* locales[] = {"C.UTF-8", "C"};
    for (const Source& source : sources)
        for (std::string format : formats)
            for (const char* locale : locales) {
                SCOPED_TRACE(std::string(source.label) + ", " + format + ", " + locale);
                bool crlf = format != "csv" && format != "json";
                if (crlf) format = "csv";
                Scratch scratch;
                WriteBytes(scratch.Path("user.bbs"), source.bytes);
                UsersRun out = RunUsers({"export", "--with-passwords", "--format", format}, scratch.dir, locale);
                ASSERT_EQ(out.Code, 0) << out.Err;
                std::string exported = "export." + format;
                WriteBytes(scratch.Path(exported), crlf ? WithCrLf(out.Out) : out.Out);
                UsersRun in = RunUsers({"import", "--from", exported, "-f", "new.bbs"}, scratch.dir, locale);
                EXPECT_EQ(in.Code, 0) << in.Err;
                EXPECT_TRUE(ReadFileBytes(scratch.Path("new.bbs")) == source.bytes);
            }
}

TEST(ExportImport, TheGeneratedBoardRoundTrips) {
    Scratch scratch;
    std::string path = scratch.Path("user.bbs");
    ASSERT_EQ(system((std::string(GENCALLERS_BINARY) + " bench 3000 " + path).c_str()), 0);
    for (const char* format : {"csv", "json"}) {
        UsersRun out = RunUsers({"export", "--with-passwords", "--format", format}, scratch.dir);
        ASSERT_EQ(out.Code, 0);
        WriteBytes(scratch.Path("export"), out.Out);
        std::remove(scratch.Path("new.bbs").c_str());
        UsersRun in = RunUsers({"import", "--format", format, "--from", "export", "-f", "new.bbs"}, scratch.dir);
        EXPECT_EQ(in.Code, 0) << in.Err;
        EXPECT_EQ(in.Err, "") << format << ": a good board imports without a warning";
        EXPECT_TRUE(ReadFileBytes(scratch.Path("new.bbs")) == ReadFileBytes(path)) << format;
    }
}

TEST(ExportImport, PasswordsStayOutUnlessAskedAndTheHeaderSaysSo) {
    Scratch scratch;
    WriteBytes(scratch.Path("user.bbs"), Join({MakeCaller("Ann Able", "Waco Tx", "05 Mar 84  09:07:03")}));
    UsersRun csv = RunUsers({"export"}, scratch.dir);
    EXPECT_EQ(csv.Out.find("Secret"), std::string::npos);
    EXPECT_NE(csv.Out.substr(0, csv.Out.find('\n')).find("Password (left out)"), std::string::npos);
    UsersRun json = RunUsers({"export", "--format", "json"}, scratch.dir);
    nlohmann::json doc = nlohmann::json::parse(json.Out);
    EXPECT_EQ(doc["Passwords"], "left out");
    EXPECT_FALSE(doc["Records"][0].contains("Password"));
    UsersRun with = RunUsers({"export", "--format", "json", "--with-passwords"}, scratch.dir);
    EXPECT_EQ(nlohmann::json::parse(with.Out)["Records"][0]["Password"], "Secret");

    // Imported, the callers have empty passwords, and the import says so.
    WriteBytes(scratch.Path("export.csv"), csv.Out);
    UsersRun in = RunUsers({"import", "--from", "export.csv", "-f", "new.bbs"}, scratch.dir);
    EXPECT_EQ(in.Code, 0);
    EXPECT_NE(in.Err.find("passwords were left out"), std::string::npos) << in.Err;
    std::vector<UserRecord> back = ReadCallerFile(scratch.Path("new.bbs"));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_STREQ(back[0].Password, "");
    EXPECT_STREQ(back[0].Name, "Ann Able");
}

// The CSV export read by Python's csv module: as many rows as records plus
// the header, every row as wide as the header, the fields as written.
TEST(ExportImport, CsvExportReadsWithPythonsCsvModule) {
    Scratch scratch;
    std::vector<UserRecord> records = {MakeCaller("Ann \"Red\" Able", "Waco, Tx", "05 Mar 84  09:07:03"),
                                       MakeCaller(" Bob", "Line\r\nTwo", "06 Mar 84  09:07:03")};
    records[1].Name[5] = char(0x82);  // behind the zero: in the tail, not the text
    WriteBytes(scratch.Path("user.bbs"), Join(records));
    UsersRun out = RunUsers({"export"}, scratch.dir);
    WriteBytes(scratch.Path("export.csv"), out.Out);
    // Each line ends in LF; the only CR is the one quoted inside the city.
    EXPECT_EQ(out.Out.find('\r'), out.Out.find("Line\r\nTwo") + 4);
    EXPECT_EQ(out.Out.rfind('\r'), out.Out.find('\r'));
    std::string text = CsvRowsByPython(scratch.Path("export.csv"));
    ASSERT_NE(text, "");
    nlohmann::json rows = nlohmann::json::parse(text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].size(), rows[0].size());
    EXPECT_EQ(rows[2].size(), rows[0].size());
    EXPECT_EQ(rows[0][1], "Name");
    EXPECT_EQ(rows[1][1], "Ann \"Red\" Able");
    EXPECT_EQ(rows[1][3], "Waco, Tx");
    EXPECT_EQ(rows[2][1], " Bob");
    EXPECT_EQ(rows[2][2], "82");  // the byte right behind the name's zero
    EXPECT_EQ(rows[2][3], "Line\r\nTwo");
}

// The CSV header says how its texts are encoded, so a file exported under
// one locale comes back byte for byte under another; an export from before
// it said so (a plain "Record" column) is read by the locale, as it was.
TEST(ExportImport, CsvSaysItsEncodingAndComesBackUnderAnotherLocale) {
    struct Case {
        const char* exportLocale;
        const char* importLocale;
        const char* recordColumn;  // the header's first cell as exported
        const char* asOlder;       // the header's first cell as imported; nullptr: as exported
    };
    const Case cases[] = {
        {"C.UTF-8", "C", "Record (UTF-8)", nullptr},
        {"C", "C.UTF-8", "Record (CP437)", nullptr},
        {"C.UTF-8", "C.UTF-8", "Record (UTF-8)", "Record"},
        {"C", "C", "Record (CP437)", "Record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exportLocale) + " to " + c.importLocale + (c.asOlder ? ", older header" : ""));
        Scratch scratch;
        const std::string file = EveryByteFile();
        WriteBytes(scratch.Path("user.bbs"), file);
        UsersRun out = RunUsers({"export", "--with-passwords"}, scratch.dir, c.exportLocale);
        ASSERT_EQ(out.Code, 0) << out.Err;
        ASSERT_EQ(out.Out.substr(0, out.Out.find(',')), c.recordColumn);
        std::string csv = out.Out;
        if (c.asOlder) csv.replace(0, std::strlen(c.recordColumn), c.asOlder);
        WriteBytes(scratch.Path("export.csv"), csv);
        UsersRun in = RunUsers({"import", "--from", "export.csv", "-f", "new.bbs"}, scratch.dir, c.importLocale);
        EXPECT_EQ(in.Code, 0) << in.Err;
        EXPECT_TRUE(ReadFileBytes(scratch.Path("new.bbs")) == file);
    }
}

}  // namespace
