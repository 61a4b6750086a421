// report: on a board whose buckets, months and top places are known, the
// text report's lines, the JSON's numbers and the bulletin's bytes; names
// left out when asked; -o replaces a file whole or leaves it as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/e2e/users/report_board.h"
#include "tests/e2e/users/users_run.h"

using namespace reportboard;

namespace {

// Treats end as closing a line, not as parting two: "a\n\nb\n" gives "a", "" and "b" with no empty
// line after them. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t at = text.find(end, start);
        // A last line without its ending is still kept; start then moves past the end of the text
        // and the loop stops.
        if (at == std::string::npos) at = text.size();
        lines.push_back(text.substr(start, at - start));
        start = at + end.size();
    }
    return lines;
}

// The lines from the one that reads first up to the next empty line.
std::vector<std::string> Section(const std::string& text, const std::string& first) {
    // The heading must match a whole line, and it comes back as element 0, so a list's column
    // titles are at 1 and its first row at 2. Without a match the result is empty.
    std::vector<std::string> lines = Lines(text), section;
    bool in = false;
    for (const std::string& line : lines) {
        if (line == first) in = true;
        // Empty lines before the heading are passed over, since only one met inside the section
        // ends it.
        if (in && line.empty()) break;
        if (in) section.push_back(line);
    }
    return section;
}

size_t Utf8Columns(const std::string& line) {
    size_t columns = 0;
    // UTF-8 continuation bytes have the top bits 10 and aren't counted, so the three bytes of a
    // block character make one column. Each character is taken to be one column wide.
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    return columns;
}

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The board is built as a member, before SetUp writes its records to user.bbs, and stays at hand
// so tests can look up the stamps and month counts that depend on today's date.
struct ReportTest : testing::Test {
    Scratch scratch;
    Board board = MakeBoard();
    void SetUp() override { WriteBytes(scratch.Path("user.bbs"), Join(board.Records)); }
    UsersRun Report(std::vector<std::string> args, const std::string& locale = "C.UTF-8") {
        // args is a copy, so putting the command's name in front doesn't touch the caller's list.
        args.insert(args.begin(), "report");
        return RunUsers(args, scratch.dir, locale);
    }
};

TEST_F(ReportTest, TextShowsEachSectionWithBarsScaledToTheLargest) {
    UsersRun run = Report({});
    ASSERT_EQ(run.Code, 0) << run.Err;
    Day today = Today();
    // MonthOf pads only the year and month, so the day's zero is added here: the 7th gives "-0"
    // and "7".
    EXPECT_EQ(Lines(run.Out)[0], "Caller report, " + MonthOf(today.Year, today.Month) +
                                     (today.DayOfMonth < 10 ? "-0" : "-") + std::to_string(today.DayOfMonth));
    // Marked callers count in the privilege lines too: the seven levels add up to all 22 records,
    // and the 3 marked are among them. "Other" holds the two callers whose privilege numbers are 3
    // and 12.
    EXPECT_EQ(Section(run.Out, "Callers"), (std::vector<std::string>{
                                               "Callers",
                                               "  Records           22",
                                               "  Marked             3",
                                               "  Twit               2",
                                               "  Disgrace           1",
                                               "  Normal            12",
                                               "  Priveleged         2",
                                               "  Extra              1",
                                               "  Sysop              2",
                                               "  Other              2",
                                           }));
    const std::string block = "\xE2\x96\x88";
    // Percentages are of all 22 records, bars are 48 blocks for the largest count, 5, rounded to
    // the nearest: 2 gives 19.2, so 19; 3 gives 28.8, so 29; 1 gives 9.6, so 10. The caller dated
    // ten days ahead counts under 0-7 days.
    EXPECT_EQ(Section(run.Out, "Last call"), (std::vector<std::string>{
                                                 "Last call",
                                                 "  0-7 days           5  22.7% " + Repeat(block, 48),
                                                 "  8-30 days          2   9.1% " + Repeat(block, 19),
                                                 "  31-90 days         3  13.6% " + Repeat(block, 29),
                                                 "  91-180 days        2   9.1% " + Repeat(block, 19),
                                                 "  181-365 days       5  22.7% " + Repeat(block, 48),
                                                 "  1-2 years          2   9.1% " + Repeat(block, 19),
                                                 "  over 2 years       2   9.1% " + Repeat(block, 19),
                                                 "  no date            1   4.5% " + Repeat(block, 10),
                                             }));

    // Each of the last twelve months with its callers, oldest first; the
    // busiest month's bar is the full 48, the others in proportion.
    std::vector<std::string> months = Section(run.Out, "By month");
    std::vector<std::string> labels = LastTwelveMonths();
    // The heading and twelve months; a month nobody called in still has its line.
    ASSERT_EQ(months.size(), 13u) << run.Out;
    int busiest = 0;
    // Only the months shown set the scale, so older calls can't shrink the bars. Two callers have
    // age 0, which puts this month's count at 2 or more and keeps the division below from being by
    // zero.
    for (const std::string& label : labels) busiest = std::max(busiest, board.CallsByMonth[label]);
    for (size_t i = 0; i < labels.size(); ++i) {
        const std::string& line = months[i + 1];
        int count = board.CallsByMonth[labels[i]];
        char head[64];
        // Two spaces, 12 for the label, one space and 7 for the count make the 22 characters
        // compared below.
        std::snprintf(head, sizeof head, "  %-12s %7d", labels[i].c_str(), count);
        ASSERT_EQ(line.substr(0, 22), head) << line;
        // After those 22 comes one space, then blocks of three bytes: a full bar's line is 167
        // bytes, and (167 - 23) / 3 is 48. A month with no callers ends at 22, with not even the
        // space.
        size_t bar = line.size() > 22 ? (line.size() - 23) / block.size() : 0;
        // Half a block allows for rounding to whole blocks; a month with no callers must have
        // exactly none.
        EXPECT_NEAR(double(bar), count * 48.0 / busiest, count ? 0.5 : 0.0) << line;
        if (count) {
            // The division above drops a remainder, so the rest of the line is compared whole to
            // catch stray bytes after or between the blocks.
            EXPECT_EQ(line.substr(22), " " + Repeat(block, int(bar))) << line;
        }
    }

    // Marked callers (Bob Brown, 500 calls and 999K up) are left out; a
    // tie goes to the lower record number; only callers with a figure.
    EXPECT_EQ(Section(run.Out, "Top callers"),
              (std::vector<std::string>{
                  "Top callers",
                  "  Rank  Record  Name                                      Calls",
                  "     1       5  <script>alert(1)</script>                   300",
                  "     2       9  Ida Irw\xC3\xA9n                                   300",
                  "     3       1  Ann Able                                    120",
                  "     4      14  Ned Nash                                     50",
                  "     5      20  Tia Tate                                      7",
              }));
    // Three rows although the list has room for more, because the other unmarked callers have
    // uploaded nothing. A sysop is listed like anyone else.
    EXPECT_EQ(Section(run.Out, "Top uploaders"),
              (std::vector<std::string>{
                  "Top uploaders",
                  "  Rank  Record  Name                                   Uploaded",
                  "     1       3  Cy Cook                                    800K",
                  "     2       7  Gus Gray                                   200K",
                  "     3      12  Lee Lamb                                     1K",
              }));
    // 65535 is the most a 16-bit field can hold, so this row shows the figure is read as unsigned.
    EXPECT_EQ(Section(run.Out, "Top downloaders"),
              (std::vector<std::string>{
                  "Top downloaders",
                  "  Rank  Record  Name                                 Downloaded",
                  "     1       4  Dee Dell                                 65535K",
                  "     2       6  Flo Ford                                    10K",
                  "     3      22  Vic ?[2JVale                                 2K",
              }));
    // Columns have to be counted here, not bytes: a full bar's line in "Last call" is 30
    // characters and 48 blocks, 78 columns but 174 bytes.
    for (const std::string& line : Lines(run.Out)) EXPECT_LE(Utf8Columns(line), 80u) << line;
}

TEST_F(ReportTest, TextOutsideUtf8DrawsHashesAndKeepsTheFilesBytes) {
    // The C locale can't show UTF-8, so the same report has to do without block characters and
    // without converting names.
    UsersRun run = Report({"--top", "2"}, "C");
    ASSERT_EQ(run.Code, 0) << run.Err;
    std::vector<std::string> lastCall = Section(run.Out, "Last call");
    ASSERT_GE(lastCall.size(), 2u);
    EXPECT_EQ(lastCall[1], "  0-7 days           5  22.7% " + std::string(48, '#'));
    // Element 3 is the second row, after the heading and the column titles. The name's byte 0x82
    // comes out as the file has it, where the UTF-8 report turns it into two bytes.
    EXPECT_EQ(Section(run.Out, "Top callers")[3],
              "     2       9  Ida Irw\x82n                                   300");
    EXPECT_EQ(Section(run.Out, "Top callers").size(), 4u);
    // Every character is a single byte in this locale, so the length in bytes is the width.
    for (const std::string& line : Lines(run.Out)) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(ReportTest, JsonHoldsTheSameNumbersUnderTheNamedKeys) {
    UsersRun run = Report({"--format", "json"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    nlohmann::json report = nlohmann::json::parse(run.Out);
    std::vector<std::string> keys;
    for (auto it = report.begin(); it != report.end(); ++it) keys.push_back(it.key());
    // Sorted so that only the set of keys matters, not the order the report writes them in. A key
    // added to the report fails this until it is listed here.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"ByMonth", "LastCall", "Marked", "Privilege", "Records", "TopCallers",
                                              "TopDownloaders", "TopUploaders"}));
    EXPECT_EQ(report["Records"], 22);
    EXPECT_EQ(report["Marked"], 3);
    EXPECT_EQ(report["Privilege"], nlohmann::json::parse(R"({"Twit":2,"Disgrace":1,"Normal":12,"Priveleged":2,
                                                             "Extra":1,"Sysop":2,"Other":2})"));
    EXPECT_EQ(report["LastCall"], nlohmann::json::parse(R"([
        {"Bucket":"0-7 days","Count":5}, {"Bucket":"8-30 days","Count":2}, {"Bucket":"31-90 days","Count":3},
        {"Bucket":"91-180 days","Count":2}, {"Bucket":"181-365 days","Count":5}, {"Bucket":"1-2 years","Count":2},
        {"Bucket":"over 2 years","Count":2}, {"Bucket":"no date","Count":1}])"));
    // Starts as an array so that the months' order is compared; within each month the order of the
    // two keys makes no difference.
    nlohmann::json months = nlohmann::json::array();
    for (const std::string& label : LastTwelveMonths())
        months.push_back({{"Month", label}, {"Count", board.CallsByMonth[label]}});
    EXPECT_EQ(report["ByMonth"], months);
    EXPECT_EQ(report["TopCallers"], nlohmann::json::parse(R"([
        {"Record":5,"Name":"<script>alert(1)</script>","Value":300}, {"Record":9,"Name":"Ida Irw\u00e9n","Value":300},
        {"Record":1,"Name":"Ann Able","Value":120}, {"Record":14,"Name":"Ned Nash","Value":50},
        {"Record":20,"Name":"Tia Tate","Value":7}])"));
    EXPECT_EQ(report["TopUploaders"], nlohmann::json::parse(R"([
        {"Record":3,"Name":"Cy Cook","Value":800}, {"Record":7,"Name":"Gus Gray","Value":200},
        {"Record":12,"Name":"Lee Lamb","Value":1}])"));
    // JSON keeps the ESC of record 22's name as an escaped character, where the text report shows
    // "?": a reader of the JSON gets the name as stored.
    EXPECT_EQ(report["TopDownloaders"], nlohmann::json::parse(R"([
        {"Record":4,"Name":"Dee Dell","Value":65535}, {"Record":6,"Name":"Flo Ford","Value":10},
        {"Record":22,"Name":"Vic \u001b[2JVale","Value":2}])"));

    // The limit of 2 falls just after the tie at 300 calls, so record 9 must still come second,
    // behind record 5.
    nlohmann::json top2 = nlohmann::json::parse(Report({"--format", "json", "--top", "2"}).Out);
    EXPECT_EQ(top2["TopCallers"].size(), 2u);
    EXPECT_EQ(top2["TopCallers"][1]["Record"], 9);
}

// Splits a bulletin into its lines, checking each ends in CR LF.
std::vector<std::string> BulletinLines(const std::string& bytes) {
    // The checks are EXPECT because ASSERT can't be used in a function that returns a value. The
    // output must hold at least two bytes for substr to have a valid start.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    std::vector<std::string> lines = Lines(bytes, "\r\n");
    // Splitting is on the pair CR LF, so a CR or LF standing alone stays inside a line and is
    // found here.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    return lines;
}

// The line as it shows: colour sequences (ESC [ digits and ; m) taken
// out, no other sequence and no other control byte allowed.
std::string Visible(const std::string& line) {
    std::string shown;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b') {
            // The search starts past ESC and "[", so for ESC [ 1 ; 3 3 m with its ESC at i it
            // stops at the m, at i + 6. Any other final letter, such as the J that clears a
            // screen, fails the check below.
            size_t end = line.find_first_not_of("0123456789;", i + 2);
            EXPECT_TRUE(i + 1 < line.size() && line[i + 1] == '[' && end != std::string::npos && line[end] == 'm')
                << "not a colour sequence in " << line;
            // A sequence cut off by the end of the line leaves nothing more to read.
            if (end == std::string::npos) break;
            // The loop's own step then moves past the sequence's last letter.
            i = end;
            continue;
        }
        // Unsigned, so that CP437 letters and line characters from 0x80 up pass as printable and
        // aren't taken for negative control values.
        unsigned char c = (unsigned char)line[i];
        EXPECT_TRUE(c >= 32 && c != 127) << "control byte " << int(c) << " in " << line;
        shown.push_back(line[i]);
    }
    return shown;
}

TEST_F(ReportTest, BulletinIsCp437WithColourOnlyAndHarmlessNames) {
    UsersRun run = Report({"--format", "bulletin"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    std::vector<std::string> lines = BulletinLines(run.Out);
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
        shown.push_back(Visible(line));
        // With the colours gone each CP437 byte is one column, so the size is the width on screen.
        EXPECT_LE(shown.back().size(), 79u) << shown.back();
    }
    // Both lists fit one page of 23 lines, a blank line between them.
    ASSERT_EQ(shown.size(), 3u + 5u + 1u + 3u + 10u);
    Day today = Today();
    char made[32];
    std::snprintf(made, sizeof made, "Made %02d %s %02d", today.DayOfMonth, MonthNames[today.Month - 1],
                  today.Year % 100);
    for (size_t head : {size_t(0), size_t(9)}) {
        // Both strings are 12 characters long, which is why the shorter title has a space at its
        // end.
        EXPECT_EQ(shown[head].substr(0, 12), head ? "Last callers" : "Top callers ");
        EXPECT_EQ(shown[head].substr(shown[head].size() - std::strlen(made)), made);
        EXPECT_EQ(shown[head + 1], std::string(78, '\xC4'));  // a line in the board's own characters
    }
    EXPECT_EQ(shown[3], "  1. <script>alert(1)</script>        \"&'<b>                               300");
    // The name's 0x82 goes out unconverted, as the bulletin is in the same character set as the
    // caller file.
    EXPECT_EQ(shown[4], "  2. Ida Irw\x82n                        Bryan Tx                             300");
    EXPECT_EQ(shown[7], "  5. Tia Tate                         Reno Nv                                7");
    EXPECT_EQ(shown[8], "");

    // Newest first, marked callers left out; a name's ESC and a city's
    // bell are shown as "?".
    std::vector<std::string> expected = {"Dee Dell", "Vic ?[2JVale", "Ann Able", "Cy Cook", "<script>alert(1)</script>",
                                         "Flo Ford", "Gus Gray", "Hal Hunt", "Ida Irw\x82n", "Kay King"};
    // The record numbers of the names above, in the same order, used to find each caller's stamp.
    // Bob Brown and Jo Jones would fall between them by date but are marked.
    const int records[] = {4, 22, 1, 3, 5, 6, 7, 8, 9, 11};
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& line = shown[12 + i];
        std::string stamp = board.Stamps[size_t(records[i] - 1)];
        char rank[32];
        std::snprintf(rank, sizeof rank, "%3zu. ", i + 1);
        // The rank with its point and space takes 5 characters, for 10 as for 1, so the name
        // starts at the same column in each row.
        EXPECT_EQ(line.substr(0, 5 + expected[i].size()), rank + expected[i]) << line;
        // A stamp such as "07 Mar 26  18:45:00" is shown as "07 Mar 26 18:45": 9 characters of
        // date, one space where the file has two, and the time without its seconds, 15 in all.
        EXPECT_EQ(line.substr(line.size() - 15), stamp.substr(0, 9) + " " + stamp.substr(11, 5)) << line;
    }
    EXPECT_EQ(shown[13].substr(38, 8), "Reno? Nv");
    // Searched in the raw output: the clear-screen sequence in record 22's name must not reach a
    // caller's terminal.
    EXPECT_EQ(run.Out.find("\x1b[2J"), std::string::npos);
}

// A top list longer than a page goes on over the next, its heading
// again at the top; every page starts with a heading.
TEST(ReportPages, ListsLongerThanAPageRunOnWithTheirHeading) {
    Scratch scratch;
    ASSERT_EQ(std::system((std::string(GENCALLERS_BINARY) + " bench 300 " + scratch.Path("user.bbs")).c_str()), 0);
    UsersRun run = RunUsers({"report", "--format", "bulletin", "--top", "30"}, scratch.dir);
    ASSERT_EQ(run.Code, 0) << run.Err;
    std::vector<std::string> shown;
    for (const std::string& line : BulletinLines(run.Out)) shown.push_back(Visible(line));
    // Each list has 30 rows, and a page of 23 lines holds 3 of heading and 20 of rows. That makes
    // three full pages and a last one that stops after its 10 rows, 82 lines in all.
    ASSERT_EQ(shown.size(), 3u * 23u + 3u + 10u);
    const char* heads[] = {"Top callers ", "Top callers (continued)", "Last callers ", "Last callers (continued)"};
    for (int page = 0; page < 4; ++page) {
        EXPECT_EQ(shown[size_t(page) * 23].rfind(heads[page], 0), 0u) << shown[size_t(page) * 23];
        // Pages 0 and 2 open a list with ranks 1 to 20; pages 1 and 3 carry it on with 21 to 30.
        int firstRank = page % 2 ? 21 : 1, rows = page % 2 ? 10 : 20;
        for (int row = 0; row < rows; ++row) {
            char rank[32];
            std::snprintf(rank, sizeof rank, "%3d. ", firstRank + row);
            EXPECT_EQ(shown[size_t(page) * 23 + 3 + size_t(row)].substr(0, 5), rank);
        }
    }
}

TEST_F(ReportTest, NoNamesLeavesNamesAndCitiesOutOfEveryFormat) {
    const char* const formats[] = {"text", "json", "html", "bulletin"};
    for (const char* format : formats) {
        UsersRun run = Report({"--format", format, "--no-names"});
        ASSERT_EQ(run.Code, 0) << format << ": " << run.Err;
        for (const Caller& c : Callers)
            for (const char* text : {c.Name, c.City}) {
                // Four characters are enough to catch a name that is cut short or has its control
                // characters replaced further on. The formats' own wording therefore can't contain
                // any of these pieces, "Rome" or "Temp" for instance.
                std::string word = std::string(text).substr(0, 4);
                EXPECT_EQ(run.Out.find(word), std::string::npos) << format << " shows " << text;
            }
        // In HTML the start of record 5's name would be escaped and slip past the search above, so
        // the word inside it is looked for too. The page itself can't use the word either.
        EXPECT_EQ(run.Out.find("script"), std::string::npos) << format;
        EXPECT_EQ(run.Out.find("Tx"), std::string::npos) << format;
    }
    nlohmann::json report = nlohmann::json::parse(Report({"--format", "json", "--no-names"}).Out);
    // The whole object is compared, so the Name key must be absent, not merely empty.
    EXPECT_EQ(report["TopCallers"][0], nlohmann::json::parse(R"({"Record":5,"Value":300})"));
    std::vector<std::string> top = Section(Report({"--no-names"}).Out, "Top callers");
    ASSERT_EQ(top.size(), 7u);
    // The name's column is taken out and the figures move left, so no wide gap is left between
    // record and calls.
    EXPECT_EQ(top[2], "     1       5         300");
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    // lstat describes a link itself, not what it leads to, which the link test below relies on. A
    // missing path gives 0, which is no file type at all.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// -o gives the same bytes standard output gets, as a new file, over an
// old one (keeping its mode) or through a link (which stays a link).
TEST_F(ReportTest, OutputFileIsReplacedWholeKeepingItsModeAndLinks) {
    std::string page = Report({"--format", "html"}).Out;
    ASSERT_NE(page, "");
    // The mask can be read only by setting it, so it is set to 0 and put straight back. The
    // program inherits it, and new.html's mode is worked out from it.
    mode_t mask = umask(0);
    umask(mask);

    ASSERT_EQ(Report({"--format", "html", "-o", "new.html"}).Code, 0);
    EXPECT_EQ(ReadFileBytes(scratch.Path("new.html")), page);
    // A new file gets what any newly created file would: 0644 under a mask of 022. The 07777 drops
    // the file-type bits from the mode.
    EXPECT_EQ(ModeOf(scratch.Path("new.html")) & 07777, 0666 & ~mask);

    WriteBytes(scratch.Path("old.html"), "an older page, longer than nothing");
    // Under the common mask of 022 a new file would be 0644, so finding 0640 afterwards shows that
    // the old file's mode was carried over.
    chmod(scratch.Path("old.html").c_str(), 0640);
    ASSERT_EQ(Report({"--format", "html", "--output", "old.html"}).Code, 0);
    EXPECT_EQ(ReadFileBytes(scratch.Path("old.html")), page);
    EXPECT_EQ(ModeOf(scratch.Path("old.html")) & 07777, 0640u);

    mkdir(scratch.Path("www").c_str(), 0755);
    WriteBytes(scratch.Path("www/real.ans"), "old");
    // The target is relative, so it is resolved from the folder the link is in. Its file is in a
    // different folder from the link, so writing beside the link and renaming over it would lose
    // the link.
    ASSERT_EQ(symlink("www/real.ans", scratch.Path("link.ans").c_str()), 0);
    ASSERT_EQ(Report({"--format", "bulletin", "-o", "link.ans"}).Code, 0);
    EXPECT_TRUE(S_ISLNK(ModeOf(scratch.Path("link.ans"))));
    // The file behind the link must hold the new bulletin, compared with a second run that writes
    // to standard output.
    EXPECT_EQ(ReadFileBytes(scratch.Path("www/real.ans")), Report({"--format", "bulletin"}).Out);

    std::map<std::string, std::string> files = FolderImage(scratch.dir);
    // A temporary is recognised by a name that starts with a dot; none of the files this test
    // makes has one.
    for (const auto& file : files) EXPECT_NE(file.first[0], '.') << "left behind: " << file.first;
}

// A write that cannot finish leaves the old file as it was and no
// temporary behind; a name that is no plain file, or leads to the caller
// file itself, is left alone.
TEST_F(ReportTest, FailedOutputLeavesTheOldFileAndNoTemporary) {
    WriteBytes(scratch.Path("page.html"), "yesterday's page");
    mkdir(scratch.Path("folder.html").c_str(), 0755);
    ASSERT_EQ(symlink("user.bbs", scratch.Path("callers.link").c_str()), 0);
    // Taken once everything is in place, and compared again after each failure below, so a case
    // that changed something also shows up in those after it.
    std::map<std::string, std::string> before = FolderImage(scratch.dir);

    // The shell's file-size limit (in KB), with the signal ignored so the
    // write fails as a full disk's would.
    std::string command = "cd '" + scratch.dir + "' && trap '' XFSZ && ulimit -f 2 && exec '" SYSOP_USERS_BINARY
                          "' report --format html -o page.html 2>err.txt";
    // bash is named because other shells count ulimit -f in different units. An ignored signal
    // stays ignored across exec, so the program sees its write fail and isn't killed, and exec
    // makes the status its own.
    int status = std::system(("bash -c \"" + command + "\"").c_str());
    // Ending by a signal doesn't count as the expected failure; the program has to notice the
    // error and exit 1 itself.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string err = ReadFileBytes(scratch.Path("err.txt"));
    EXPECT_NE(err.find("page.html: cannot write the report"), std::string::npos) << err;
    // The shell made err.txt after the folder was recorded, so it has to go before the two are
    // compared.
    std::remove(scratch.Path("err.txt").c_str());
    EXPECT_EQ(FolderImage(scratch.dir), before);

    struct Case {
        std::string output, message;
    };
    // The link leads to user.bbs, so comparing names alone wouldn't find it: the output has to be
    // followed to the file it reaches.
    const Case cases[] = {
        {"folder.html", "folder.html: not a regular file, left alone"},
        {"/dev/null", "/dev/null: not a regular file, left alone"},
        {"missing/page.html", "missing/page.html: cannot write the report"},
        {"user.bbs", "user.bbs: is the caller file, left alone"},
        {"callers.link", "callers.link: is the caller file, left alone"},
    };
    for (const Case& c : cases) {
        UsersRun run = Report({"--format", "html", "-o", c.output});
        EXPECT_EQ(run.Code, 1) << c.output;
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
        // The report isn't sent to standard output instead when its file is refused.
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(FolderImage(scratch.dir), before) << c.output;
    }
}

TEST_F(ReportTest, RefusesWhatItCannotDo) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // Exit code 2 is for a command line that can't be accepted, 1 for a good one whose file can't
    // be opened. The limits of --top are tested just outside each end, 0 and 1001. Each case
    // carries its own command name, since two of them check that list refuses the report's
    // options.
    const Case cases[] = {
        {{"report", "--format", "table"}, 2, "--format: no format named table"},
        {{"report", "--format", "csv"}, 2, "--format: no format named csv"},
        {{"report", "--top", "0"}, 2, "--top: not a number from 1 to 1000: 0"},
        {{"report", "--top", "1001"}, 2, "--top: not a number from 1 to 1000: 1001"},
        {{"report", "--top", "ten"}, 2, "--top: not a number from 1 to 1000: ten"},
        {{"list", "-o", "x"}, 2, "list takes no -o"},
        {{"list", "--no-names"}, 2, "list takes no --no-names"},
        {{"report", "-f", "nothing.bbs"}, 1, "nothing.bbs: cannot open the caller file"},
    };
    for (const Case& c : cases) {
        UsersRun run = RunUsers(c.args, scratch.dir);
        EXPECT_EQ(run.Code, c.code) << testing::PrintToString(c.args);
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

// An empty file still gives every section, with nothing in the lists.
TEST(ReportEmpty, AnEmptyFileGivesZerosAndEmptyLists) {
    Scratch scratch;
    // The file exists with no bytes, which is a valid board of no callers, unlike a missing file,
    // which exits 1.
    WriteBytes(scratch.Path("user.bbs"), "");
    UsersRun text = RunUsers({"report"}, scratch.dir);
    ASSERT_EQ(text.Code, 0) << text.Err;
    // With no records the share is given as 0.0%, not the result of dividing by zero, and the line
    // ends there with no bar or trailing space.
    EXPECT_EQ(Section(text.Out, "Last call")[1], "  0-7 days           0   0.0%");
    EXPECT_EQ(Section(text.Out, "Top callers").back(), "  (none)");
    nlohmann::json json = nlohmann::json::parse(RunUsers({"report", "--format", "json"}, scratch.dir).Out);
    EXPECT_EQ(json["Records"], 0);
    EXPECT_TRUE(json["TopCallers"].empty());
    // For these two formats only a normal exit is asked for: having no largest count to scale bars
    // by and no rows to page must not make them fail.
    for (const char* format : {"html", "bulletin"})
        EXPECT_EQ(RunUsers({"report", "--format", format}, scratch.dir).Code, 0) << format;
}

}  // namespace
