// The report as text for a terminal or a mail from cron, within 80
// columns, with bars drawn in block characters where the terminal takes
// UTF-8; and the same numbers as JSON for other programs.
#include "cli/output.h"
#include "cli/report.h"

namespace {

// With the 22 columns CountLine writes, a blank and six for the share, and the blank before the
// bar, a full bar ends at column 78, inside the 80 allowed. A longer bar or a wider label column
// has to be weighed against that sum.
const int BarColumns = 48;
const int NameColumns = 35;

// A width of zero or less adds nothing, so callers can pass a plain difference without checking
// its sign.
void Pad(std::string* out, int columns) {
    if (columns > 0) out->append(size_t(columns), ' ');
}

// Text wider than its column is written whole and pushes the rest of the line right; a figure is
// never cut, which would make it read as a smaller number.
void Right(std::string* out, const std::string& text, int width) {
    Pad(out, width - int(text.size()));
    *out += text;
}

// A caller's text, one column per character: CP437 as UTF-8 or as the
// file's bytes, control bytes as "?". Returns the columns taken.
int Shown(std::string* out, const char* field, size_t size, bool utf8, int maxColumns) {
    size_t length = TextLength(field, size);
    // The cut is made on the file's bytes, one to a column, before any conversion, so it cannot
    // split a UTF-8 character.
    if (length > size_t(maxColumns)) length = size_t(maxColumns);
    if (utf8) {
        AppendUtf8Text(out, field, length);
    } else {
        for (size_t i = 0; i < length; ++i) {
            unsigned char c = (unsigned char)field[i];
            out->push_back(c < 32 || c == 127 ? '?' : char(c));
        }
    }
    // Columns, not bytes: in UTF-8 a single column may have taken several bytes of out, so padding
    // must be worked out from this value and not from the string's growth.
    return int(length);
}

// A blank and a bar scaled so the largest count fills BarColumns; any
// count above zero shows at least one block, a zero nothing at all.
void Bar(std::string* out, unsigned long count, unsigned long largest, bool utf8) {
    if (!count || !largest) return;
    // Adding half of largest rounds to the nearest block: 5 of 10 gives (240 + 5) / 10 = 24
    // blocks, while 1 of 1000 gives 548 / 1000 = 0, which the next line raises to one.
    unsigned long length = (count * BarColumns + largest / 2) / largest;
    if (length == 0) length = 1;
    out->push_back(' ');
    for (unsigned long i = 0; i < length; ++i) *out += utf8 ? "\xE2\x96\x88" : "#";
}

// Leaves the line open, without a line end, so that the caller can add a share and a bar after the
// count.
void CountLine(std::string* out, const std::string& label, unsigned long count) {
    *out += "  ";
    *out += label;
    Pad(out, 12 - int(label.size()));
    out->push_back(' ');
    Right(out, NumberText(count), 7);
}

// Indexed by TopList, so the order must follow that enum.
const char* const FigureHeads[TopListCount] = {"Calls", "Uploaded", "Downloaded", "Last call"};

void TopSection(const ReportData& data, int list, bool utf8, std::string* out) {
    *out += "\n";
    *out += TopListTitles[list];
    *out += "\n  Rank  Record  ";
    if (!data.NoNames) {
        *out += "Name";
        // The heading's 4 letters are taken off the name column and the 2 blanks between columns
        // added, so the figure heading lines up with the rows below.
        Pad(out, NameColumns - 4 + 2);
    }
    Right(out, FigureHeads[list], 10);
    *out += "\n";
    if (data.Top[list].empty()) *out += "  (none)\n";
    for (size_t rank = 0; rank < data.Top[list].size(); ++rank) {
        const ReportPlace& place = data.Top[list][rank];
        *out += "  ";
        Right(out, NumberText(rank + 1), 4);
        *out += "  ";
        Right(out, NumberText(place.Record), 6);
        *out += "  ";
        if (!data.NoNames) {
            // Shown runs while Pad's argument is being worked out, so the name is already in out
            // when the blanks are appended after it.
            Pad(out, NameColumns - Shown(out, place.Name, sizeof place.Name, utf8, NameColumns));
            *out += "  ";
        }
        // The suffix is joined on before aligning, so "512K" as a whole ends at the column's right
        // edge.
        Right(out, NumberText(place.Value) + (list == TopCallers ? "" : "K"), 10);
        *out += "\n";
    }
}

// Writes one array, best place first. With NoNames the Name key is left out altogether rather than
// written empty, and an empty list becomes [].
void JsonPlaces(const ReportData& data, int list, std::string* out) {
    *out += "[";
    for (size_t i = 0; i < data.Top[list].size(); ++i) {
        const ReportPlace& place = data.Top[list][i];
        *out += i ? ",\n  {\"Record\":" : "\n  {\"Record\":";
        AppendNumber(out, place.Record);
        if (!data.NoNames) {
            char text[6 * sizeof place.Name + 2];
            *out += ",\"Name\":";
            out->append(text, size_t(PutJsonText(text, place.Name, sizeof place.Name) - text));
        }
        *out += ",\"Value\":";
        AppendNumber(out, place.Value);
        *out += "}";
    }
    *out += data.Top[list].empty() ? "]" : "\n ]";
}

}  // namespace

void TextReport(const ReportData& data, bool utf8, std::string* out) {
    *out += "Caller report, " + DayLabel(data.Today) + "\n\nCallers\n";
    CountLine(out, "Records", data.Records);
    *out += "\n";
    CountLine(out, "Marked", data.Marked);
    *out += "\n";
    for (int slot = 0; slot < PrivilegeCountSlots; ++slot) {
        CountLine(out, PrivilegeSlotName(slot), data.Privileges[slot]);
        *out += "\n";
    }

    *out += "\nLast call\n";
    // Each section scales its bars to its own largest count, so bar lengths compare within a
    // section and not between the two.
    unsigned long largest = Largest(data.Ages, AgeBucketCount);
    for (int bucket = 0; bucket < AgeBucketCount; ++bucket) {
        CountLine(out, AgeBucketNames[bucket], data.Ages[bucket]);
        out->push_back(' ');
        // The share is of all records, marked ones included, and six columns hold "100.0%".
        Right(out, Share(data.Ages[bucket], data.Records), 6);
        Bar(out, data.Ages[bucket], largest, utf8);
        *out += "\n";
    }

    *out += "\nBy month\n";
    largest = Largest(data.Months, ReportMonths);
    for (int i = 0; i < ReportMonths; ++i) {
        CountLine(out, MonthLabel(data.MonthYear[i], data.MonthNumber[i]), data.Months[i]);
        Bar(out, data.Months[i], largest, utf8);
        *out += "\n";
    }

    // Relies on the enum's order: the loop stops before LastCallers, whose Value is an order and
    // not a figure to print.
    for (int list = TopCallers; list <= TopDownloaders; ++list) TopSection(data, list, utf8, out);
}

void JsonReport(const ReportData& data, std::string* out) {
    *out += "{\"Records\":";
    AppendNumber(out, data.Records);
    *out += ",\"Marked\":";
    AppendNumber(out, data.Marked);
    *out += ",\n\"Privilege\":{";
    // Privilege and bucket names go between the quotes as they are, so those tables must stay free
    // of quotes, backslashes and control characters.
    for (int slot = 0; slot < PrivilegeCountSlots; ++slot) {
        *out += slot ? ",\"" : "\"";
        *out += PrivilegeSlotName(slot);
        *out += "\":";
        AppendNumber(out, data.Privileges[slot]);
    }
    *out += "},\n\"LastCall\":[";
    for (int bucket = 0; bucket < AgeBucketCount; ++bucket) {
        *out += bucket ? ",\n  {\"Bucket\":\"" : "\n  {\"Bucket\":\"";
        *out += AgeBucketNames[bucket];
        *out += "\",\"Count\":";
        AppendNumber(out, data.Ages[bucket]);
        *out += "}";
    }
    *out += "\n ],\n\"ByMonth\":[";
    // Months with no calls are written too, so a reader always gets ReportMonths entries, oldest
    // first.
    for (int i = 0; i < ReportMonths; ++i) {
        *out += i ? ",\n  {\"Month\":\"" : "\n  {\"Month\":\"";
        *out += MonthLabel(data.MonthYear[i], data.MonthNumber[i]);
        *out += "\",\"Count\":";
        AppendNumber(out, data.Months[i]);
        *out += "}";
    }
    *out += "\n ],\n\"TopCallers\":";
    JsonPlaces(data, TopCallers, out);
    *out += ",\n\"TopUploaders\":";
    JsonPlaces(data, TopUploaders, out);
    *out += ",\n\"TopDownloaders\":";
    JsonPlaces(data, TopDownloaders, out);
    *out += "}\n";
}
