// The report as a bulletin for the board to show its callers: top callers
// and last callers in the board's own character set, code page 437, with
// ANSI colour and CR LF line ends. A page is 23 lines of at most 79
// columns, so the board's pause after each screen falls between pages and
// no line wraps. Names and cities are the callers' own text, so every
// control byte in them, ESC above all, becomes "?": nothing a caller types
// can move the cursor or recolour another caller's screen.
#include "cli/output.h"
#include "cli/report.h"

namespace {

const int PageLines = 23;
const int LineColumns = 78;
const int NameColumns = 32, CityColumns = 24, FigureColumns = 15;

const char* const Heading = "\x1b[1;33m";
const char* const Rule = "\x1b[0;34m";
const char* const ColumnHeads = "\x1b[0;36m";
const char* const Rank = "\x1b[1;37m";
const char* const Caller = "\x1b[0;37m";
const char* const Figure = "\x1b[0;32m";
const char* const Plain = "\x1b[0m";
const char RuleByte = '\xC4';  // a horizontal line in code page 437

std::string Padded(const std::string& text, int width, bool right) {
    std::string blanks(width > int(text.size()) ? size_t(width) - text.size() : 0, ' ');
    return right ? blanks + text : text + blanks;
}

// A caller's text as the file's bytes, cut and padded to width columns.
std::string CallerText(const char* field, size_t size, int width) {
    size_t length = TextLength(field, size);
    std::string text;
    for (size_t i = 0; i < length && int(text.size()) < width; ++i) {
        unsigned char c = (unsigned char)field[i];
        text.push_back(c < 32 || c == 127 ? '?' : char(c));
    }
    return Padded(text, width, false);
}

// "24 Dec 25", the board's own way of writing a day.
std::string BoardDay(const StampDate& day) {
    std::string text = Padded(NumberText(unsigned(day.Day)), 2, true);
    if (text[0] == ' ') text[0] = '0';
    text += " ";
    text.append(MonthTable[day.Month - 1].Name, 3);
    text += " ";
    std::string year = NumberText(unsigned(day.Year % 100));
    return text + (year.size() < 2 ? "0" : "") + year;
}

std::string TwoDigits(int value) { return value < 10 ? "0" + NumberText(unsigned(value)) : NumberText(unsigned(value)); }

// Lines go out through the pager, which counts them and starts a new page
// (blank lines up to the page's end) when asked.
struct Pager {
    std::string* Out;
    int Line = 0;  // lines on the page so far
};

void Emit(Pager* pager, const std::string& line) {
    *pager->Out += line;
    *pager->Out += "\r\n";
    ++pager->Line;
}

void NewPage(Pager* pager) {
    while (pager->Line < PageLines) Emit(pager, "");
    pager->Line = 0;
}

void SectionHead(Pager* pager, const ReportData& data, int list, bool continued) {
    std::string title = std::string(TopListTitles[list]) + (continued ? " (continued)" : "");
    std::string made = "Made " + BoardDay(data.Today);
    Emit(pager, Heading + title + Padded(made, LineColumns - int(title.size()), true) + Plain);
    Emit(pager, Rule + std::string(LineColumns, RuleByte) + Plain);
    std::string heads = "  #  ";
    heads += data.NoNames ? Padded("Record", NameColumns + 1 + CityColumns, false)
                          : Padded("Name", NameColumns, false) + " " + Padded("City", CityColumns, false);
    heads += " " + Padded(list == LastCallers ? "Last call" : "Calls", FigureColumns, true);
    Emit(pager, ColumnHeads + heads + Plain);
}

std::string PlaceLine(const ReportData& data, int list, size_t rank) {
    const ReportPlace& place = data.Top[list][rank];
    std::string line = Rank + Padded(NumberText(rank + 1), 3, true) + ". " + Caller;
    if (data.NoNames)
        line += Padded(NumberText(place.Record), NameColumns + 1 + CityColumns, false);
    else
        line += CallerText(place.Name, sizeof place.Name, NameColumns) + " " +
                CallerText(place.City, sizeof place.City, CityColumns);
    std::string figure;
    if (list == LastCallers) {
        figure = BoardDay(place.LastDate);
        if (place.LastHour >= 0 && place.LastMinute >= 0)
            figure += " " + TwoDigits(place.LastHour) + ":" + TwoDigits(place.LastMinute);
    } else {
        figure = NumberText(place.Value);
    }
    return line + " " + Figure + Padded(figure, FigureColumns, true) + Plain;
}

// A list on the page it fits on whole, after a blank line; else from the
// top of the next page, its heading again on every page it runs onto.
void Section(Pager* pager, const ReportData& data, int list) {
    int rows = data.Top[list].empty() ? 1 : int(data.Top[list].size());
    if (pager->Line > 0) {
        if (pager->Line + 1 + 3 + rows <= PageLines)
            Emit(pager, "");
        else
            NewPage(pager);
    }
    SectionHead(pager, data, list, false);
    if (data.Top[list].empty()) Emit(pager, Caller + std::string("     (none)") + Plain);
    for (size_t rank = 0; rank < data.Top[list].size(); ++rank) {
        if (pager->Line == PageLines) {
            NewPage(pager);
            SectionHead(pager, data, list, true);
        }
        Emit(pager, PlaceLine(data, list, rank));
    }
}

}  // namespace

void BulletinReport(const ReportData& data, std::string* out) {
    Pager pager;
    pager.Out = out;
    Section(&pager, data, TopCallers);
    Section(&pager, data, LastCallers);
}
