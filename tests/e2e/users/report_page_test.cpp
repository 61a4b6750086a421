// report --format html: the page holds nothing to fetch and no script,
// and in a real headless Chromium it loads without an error, its bars are
// as long as their counts say, a caller's name that looks like markup
// shows as written, and a screenshot can be taken.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/users/chromium_driver.h"
#include "tests/e2e/users/report_board.h"
#include "tests/e2e/users/users_run.h"

using namespace reportboard;

namespace {

// Both reports come from one run each over the same board, so the JSON supplies the counts the
// page's bars and titles are checked against. A failed ASSERT in SetUp keeps the test body from
// running, so no test works on an empty page.
struct ReportPage : testing::Test {
    Scratch scratch;
    std::string page, url;
    nlohmann::json numbers;
    void SetUp() override {
        WriteBytes(scratch.Path("user.bbs"), Join(MakeBoard().Records));
        UsersRun run = RunUsers({"report", "--format", "html", "-o", "callers.html"}, scratch.dir);
        ASSERT_EQ(run.Code, 0) << run.Err;
        page = ReadFileBytes(scratch.Path("callers.html"));
        // Chromium's request list is compared with this very string, so the scratch path must hold
        // nothing a browser would percent-escape.
        url = "file://" + scratch.Path("callers.html");
        numbers = nlohmann::json::parse(RunUsers({"report", "--format", "json"}, scratch.dir).Out);
    }
};

TEST_F(ReportPage, PageFetchesNothingAndEscapesTheCallersText) {
    // rfind with position 0 can match only at the very start, so this asks whether the page begins
    // with the doctype.
    ASSERT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    // The caller named like a script tag doesn't trip "<script", because the page must write that
    // name as "&lt;script". The bare "//" also rules out scheme-less addresses and namespace
    // addresses, so the charts have to be SVG written inline without one.
    for (const char* outside : {"<script", "http:", "https:", "//", "src=", "href=", "url(", "@import"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    // Record 5's name and city between them hold all of < > & " and ', so this one row covers each
    // character that needs an entity in HTML.
    EXPECT_NE(page.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td><td>&quot;&amp;&#39;&lt;b&gt;</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td>Ida Irw\xC3\xA9n</td>"), std::string::npos);  // CP437 0x82 as UTF-8
    // The ESC in record 22's name and the bell in its city each become one "?". The "[2J" after
    // the ESC stays, as it is plain text without it.
    EXPECT_NE(page.find("<td>Vic ?[2JVale</td><td>Reno? Nv</td>"), std::string::npos);
}

// Everything the test reads from the page as Chromium laid it out.
const char* const Measure = R"((() => {
  const box = e => e.getBoundingClientRect();
  return {
    ready: document.readyState,
    scripts: document.getElementsByTagName('script').length,
    resources: performance.getEntriesByType('resource').length,
    charts: [...document.querySelectorAll('svg.chart')].map(svg => ({
      label: svg.getAttribute('aria-label'),
      bars: [...svg.querySelectorAll('rect')].map(r => ({
        title: r.querySelector('title') ? r.querySelector('title').textContent : '',
        width: box(r).width, height: box(r).height }))
    })),
    tables: [...document.querySelectorAll('table')].map(t => ({
      heading: t.previousElementSibling ? t.previousElementSibling.textContent : '',
      rows: [...t.rows].map(row => [...row.cells].map(c => c.textContent))
    }))
  };
})())";

// The labels and counts each chart must show, from the JSON report.
std::vector<std::pair<std::string, int>> Expected(const nlohmann::json& numbers, const std::string& chart) {
    // A label that is none of the three gives an empty list, and the chart then fails either the
    // bar count or the check that its largest count is above zero.
    std::vector<std::pair<std::string, int>> bars;
    if (chart == "Last call")
        for (const auto& b : numbers["LastCall"]) bars.push_back({b["Bucket"], b["Count"]});
    if (chart == "By month")
        for (const auto& m : numbers["ByMonth"]) bars.push_back({m["Month"], m["Count"]});
    // The names are spelled out because a parsed JSON object gives its keys in alphabetical order,
    // while the bars must come in order of privilege.
    if (chart == "Privilege")
        for (const char* name : {"Twit", "Disgrace", "Normal", "Priveleged", "Extra", "Sysop", "Other"})
            bars.push_back({name, numbers["Privilege"][name]});
    return bars;
}

TEST_F(ReportPage, LoadsInChromiumWithBarsAsLongAsTheirCounts) {
    std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "no chromium or chromium-browser on PATH (tools/install-deps test)";
    PageVisit visit = VisitPage(chromium, url, Measure, scratch.dir, 30000);
    // Why serves twice: with Started false it is the reason to skip, and once Chromium has started
    // any text in it is a failure.
    if (!visit.Started) GTEST_SKIP() << "Chromium cannot start here: " << visit.Why;
    ASSERT_EQ(visit.Why, "");
    EXPECT_EQ(visit.Errors, std::vector<std::string>{});
    EXPECT_EQ(visit.Requests, std::vector<std::string>{url});  // the page itself and nothing else
    const nlohmann::json& seen = visit.Value;
    // The checks below index into this object, so a script that returned nothing usable has to
    // stop the test here.
    ASSERT_TRUE(seen.is_object()) << seen;
    EXPECT_EQ(seen["ready"], "complete");
    EXPECT_EQ(seen["scripts"], 0);
    EXPECT_EQ(seen["resources"], 0);

    ASSERT_EQ(seen["charts"].size(), 3u) << seen["charts"];
    for (const auto& chart : seen["charts"]) {
        std::string label = chart["label"];
        SCOPED_TRACE(label);
        std::vector<std::pair<std::string, int>> expected = Expected(numbers, label);
        ASSERT_EQ(chart["bars"].size(), expected.size());
        // The largest count and the longest bar are found independently, so the chart's scale need
        // not be known. A count of 2 beside a largest of 5 must then be 40% of the longest bar,
        // and a largest count whose bar isn't the longest fails too.
        int largest = 0;
        double longest = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            largest = std::max(largest, expected[i].second);
            longest = std::max(longest, chart["bars"][i]["width"].get<double>());
        }
        // Also keeps the division by largest below from being by zero.
        ASSERT_GT(largest, 0);
        EXPECT_GT(longest, 200.0);  // drawn, not collapsed
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& bar = chart["bars"][i];
            EXPECT_EQ(bar["title"], expected[i].first + ": " + std::to_string(expected[i].second));
            // Half a pixel is allowed for layout rounding. A count of 0 has to come out narrower
            // than that, yet its bar must still exist and have its full height.
            EXPECT_NEAR(bar["width"].get<double>(), longest * expected[i].second / largest, 0.5) << bar;
            EXPECT_GT(bar["height"].get<double>(), 8.0) << bar;
        }
    }

    ASSERT_EQ(seen["tables"].size(), 3u);
    const char* const headings[] = {"Top callers", "Top uploaders", "Top downloaders"};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(seen["tables"][i]["heading"], headings[i]);
    const auto& callers = seen["tables"][0]["rows"];
    // A header row and records 5, 9, 1, 14 and 20, the only unmarked callers with any calls.
    ASSERT_EQ(callers.size(), 1u + 5u);
    EXPECT_EQ(callers[0], nlohmann::json::parse(R"(["Rank","Record","Name","City","Calls"])"));
    // textContent gives the text after entities are decoded, so the name reads as markup here
    // although it never became an element; the script count of 0 above shows the other half.
    EXPECT_EQ(callers[1], nlohmann::json::parse(R"(["1","5","<script>alert(1)</script>","\"&'<b>","300"])"));
    EXPECT_EQ(callers[2][2], "Ida Irw\xC3\xA9n");

    std::string png = scratch.Path("callers.png");
    EXPECT_EQ(ScreenshotPage(chromium, url, png, 1000, 1800, scratch.dir, 30000), "");
    std::string bytes = ReadFileBytes(png);
    // The last read below takes bytes 20 to 23, so the file must be at least that long.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The casts stop bytes above 0x7F from being taken as negative where char is signed: 1000 is
    // stored as 00 00 03 E8, and E8 has to count as 232 for 3 * 256 + 232 to come out.
    auto be32 = [&](size_t at) {
        return (unsigned char)bytes[at] << 24 | (unsigned char)bytes[at + 1] << 16 |
               (unsigned char)bytes[at + 2] << 8 | (unsigned char)bytes[at + 3];
    };
    // A PNG's 8-byte signature is followed by the header chunk's length and type, 4 bytes each,
    // which puts the width at 16 and the height at 20.
    EXPECT_EQ(be32(16), 1000);  // the header's width and height
    EXPECT_EQ(be32(20), 1800);
}

}  // namespace
