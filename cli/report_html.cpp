// The report as one web page to publish: HTML5 in UTF-8 with its style and
// bar charts inline, nothing to fetch and no script. Callers choose their
// own names, so every text from the file is escaped, and the page's own
// policy forbids scripts and outside resources should anything slip past.
#include "cli/output.h"
#include "cli/report.h"

namespace {

const int ChartWidth = 640;
const int LabelRight = 112;  // where the labels end and the bars begin
const int BarRoom = 420;     // the longest bar, in pixels
const int RowHeight = 22, BarHeight = 16;

const char PageHead[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

const char PageStyle[] =
    "<style>\n"
    "body { font: 15px/1.4 sans-serif; color: #222; background: #fff; max-width: 760px;"
    " margin: 2em auto; padding: 0 1em; }\n"
    "h1 { font-size: 1.6em; margin-bottom: .2em; }\n"
    "h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }\n"
    "svg.chart { display: block; max-width: 100%; height: auto; }\n"
    "svg.chart rect { fill: #3a6ea5; }\n"
    "svg.chart text { font-size: 13px; fill: #222; }\n"
    "table { border-collapse: collapse; margin: .5em 0; }\n"
    "th, td { padding: .2em .8em; text-align: left; border-bottom: 1px solid #e4e4e4; }\n"
    "th.n, td.n { text-align: right; font-variant-numeric: tabular-nums; }\n"
    "</style>\n"
    "</head>\n";

// Plain text into HTML: the characters that could end a text or an
// attribute become references.
void Escaped(std::string* out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&': *out += "&amp;"; break;
        case '<': *out += "&lt;"; break;
        case '>': *out += "&gt;"; break;
        case '"': *out += "&quot;"; break;
        case '\'': *out += "&#39;"; break;
        default: out->push_back(c);
        }
    }
}

// A caller's text field, as UTF-8 and escaped.
void CallerText(std::string* out, const char* field, size_t size) {
    std::string text;
    AppendUtf8Text(&text, field, size);
    Escaped(out, text);
}

// Pixels to two decimals, so a bar's length follows its count closely.
std::string Pixels(unsigned long hundredths) {
    unsigned long part = hundredths % 100;
    return NumberText(hundredths / 100) + (part < 10 ? ".0" : ".") + NumberText(part);
}

// One horizontal bar chart: a row per label, each bar a rect as long as
// its count is to the largest, with the count as its title and beside it.
void Chart(std::string* out, const char* title, const std::string* labels, const unsigned long* counts, int rows,
           unsigned long total, bool shares) {
    unsigned long largest = Largest(counts, rows);
    int height = rows * RowHeight + 8;
    *out += "<svg class=\"chart\" width=\"" + NumberText(ChartWidth) + "\" height=\"" + NumberText(unsigned(height)) +
            "\" viewBox=\"0 0 " + NumberText(ChartWidth) + " " + NumberText(unsigned(height)) +
            "\" role=\"img\" aria-label=\"" + title + "\">\n";
    for (int i = 0; i < rows; ++i) {
        unsigned long length = largest ? counts[i] * BarRoom * 100 / largest : 0;
        std::string top = NumberText(unsigned(4 + i * RowHeight));
        std::string baseline = NumberText(unsigned(4 + i * RowHeight + 13));
        std::string figure = NumberText(counts[i]);
        if (shares) figure += " (" + Share(counts[i], total) + ")";
        *out += "<g><text x=\"" + NumberText(LabelRight - 8) + "\" y=\"" + baseline + "\" text-anchor=\"end\">" +
                labels[i] + "</text>";
        *out += "<rect x=\"" + NumberText(LabelRight) + "\" y=\"" + top + "\" width=\"" + Pixels(length) +
                "\" height=\"" + NumberText(BarHeight) + "\"><title>" + labels[i] + ": " + NumberText(counts[i]) +
                "</title></rect>";
        *out += "<text x=\"" + Pixels(LabelRight * 100ul + length + 600) + "\" y=\"" + baseline + "\">" + figure +
                "</text></g>\n";
    }
    *out += "</svg>\n";
}

const char* const FigureHeads[TopListCount] = {"Calls", "Uploaded (K)", "Downloaded (K)", "Last call"};

void TopTable(const ReportData& data, int list, std::string* out) {
    *out += "<h2>";
    *out += TopListTitles[list];
    *out += "</h2>\n";
    if (data.Top[list].empty()) {
        *out += "<p>None.</p>\n";
        return;
    }
    *out += "<table>\n<thead><tr><th class=\"n\">Rank</th><th class=\"n\">Record</th>";
    if (!data.NoNames) *out += "<th>Name</th><th>City</th>";
    *out += "<th class=\"n\">";
    *out += FigureHeads[list];
    *out += "</th></tr></thead>\n<tbody>\n";
    for (size_t rank = 0; rank < data.Top[list].size(); ++rank) {
        const ReportPlace& place = data.Top[list][rank];
        *out += "<tr><td class=\"n\">" + NumberText(rank + 1) + "</td><td class=\"n\">" + NumberText(place.Record) + "</td>";
        if (!data.NoNames) {
            *out += "<td>";
            CallerText(out, place.Name, sizeof place.Name);
            *out += "</td><td>";
            CallerText(out, place.City, sizeof place.City);
            *out += "</td>";
        }
        *out += "<td class=\"n\">" + NumberText(place.Value) + "</td></tr>\n";
    }
    *out += "</tbody>\n</table>\n";
}

}  // namespace

void HtmlReport(const ReportData& data, std::string* out) {
    std::string day = DayLabel(data.Today);
    *out += PageHead;
    *out += "<title>Callers, " + day + "</title>\n";
    *out += PageStyle;
    *out += "<body>\n<h1>Callers</h1>\n<p>Made " + day + " from the caller file: " + NumberText(data.Records) +
            (data.Records == 1 ? " record, " : " records, ") + NumberText(data.Marked) +
            " marked deleted. Marked records are counted in the charts and left out of the top lists.</p>\n";

    std::string labels[ReportMonths > AgeBucketCount ? ReportMonths : AgeBucketCount];
    *out += "<h2>Last call</h2>\n";
    for (int i = 0; i < AgeBucketCount; ++i) labels[i] = AgeBucketNames[i];
    Chart(out, "Last call", labels, data.Ages, AgeBucketCount, data.Records, true);

    *out += "<h2>By month</h2>\n";
    for (int i = 0; i < ReportMonths; ++i) labels[i] = MonthLabel(data.MonthYear[i], data.MonthNumber[i]);
    Chart(out, "By month", labels, data.Months, ReportMonths, data.Records, false);

    *out += "<h2>Privilege</h2>\n";
    for (int i = 0; i < PrivilegeCountSlots; ++i) labels[i] = PrivilegeSlotName(i);
    Chart(out, "Privilege", labels, data.Privileges, PrivilegeCountSlots, data.Records, true);

    for (int list = TopCallers; list <= TopDownloaders; ++list) TopTable(data, list, out);
    *out += "</body>\n</html>\n";
}
