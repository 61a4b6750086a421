// sql: one read-only query of the query language, its rows as a table
// that fits the terminal (80 columns into a file or pipe), as CSV with a header row, or as JSON (an array of
// objects keyed by the column names). The query itself, and what it may
// do, are the query module's; this file only writes the rows.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/users.h"
#include "query/query.h"
#include "userfile/cp437.h"
#include "system/environment.h"
#include "system/files.h"
#include "userfile/fieldtext.h"
#include "userfile/stamp.h"

namespace {

// The table's width: the terminal's, as list's table takes it, or 80
// columns into a file or pipe.
int TableWidth() {
    int width = OutputTerminalColumns();
    return width > 0 ? width : 80;
}

const char CsvLineEnd[] = "\n";  // as the other CSV output of the companion

// The column names made unique the way SQLite makes them for a view:
// the second "x" is "x:1", the third "x:2".
std::vector<std::string> ColumnNames(QueryStatement* q) {
    std::vector<std::string> names;
    for (int c = 0; c < QueryColumnCount(q); ++c) {
        std::string name = QueryColumnName(q, c), unique = name;
        for (int n = 1;; ++n) {
            bool taken = false;
            for (const std::string& other : names) taken = taken || other == unique;
            if (!taken) break;
            unique = name + ":" + std::to_string(n);
        }
        names.push_back(unique);
    }
    return names;
}

// The length of the well-formed UTF-8 character at text, or 0.
size_t Utf8Length(const unsigned char* text, size_t left) {
    unsigned char c = text[0];
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || n > left || (n == 2 && c < 0xC2)) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((text[i] & 0xC0) != 0x80) return 0;
    return n;
}

void OutJsonUtf8(const char* text, size_t length) {
    static const char digits[] = "0123456789abcdef";
    OutChar('"');
    const unsigned char* p = (const unsigned char*)text;
    for (size_t i = 0; i < length;) {
        unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            OutChar('\\');
            OutChar(char(c));
            ++i;
        } else if (c < 32 || c == 127) {
            char escape[6] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
            OutBytes(escape, sizeof escape);
            ++i;
        } else if (size_t n = Utf8Length(p + i, length - i)) {
            OutBytes(text + i, n);
            i += n;
        } else {
            OutString("\xEF\xBF\xBD");  // a byte that is no UTF-8: the replacement character
            ++i;
        }
    }
    OutChar('"');
}

// Text for the table and CSV: UTF-8 under a UTF-8 locale, else the
// board's own bytes (a character it lacks as "?").
std::string LocalForm(const char* text, size_t length) {
    if (TextIsUtf8) return std::string(text, length);
    std::string bytes;
    for (size_t i = 0; i < length;) {
        size_t used = 1;
        int c = Utf8ToCp437(text + i, length - i, &used);
        bytes += c < 0 ? '?' : char(c);
        i += used ? used : 1;
    }
    return bytes;
}

std::string Hex(const char* bytes, size_t length) {
    std::string hex(2 * length, '0');
    PutHex(&hex[0], (const unsigned char*)bytes, length);
    return hex;
}

// A value for the table and CSV; a BLOB in hex, NULL as nothing.
std::string LocalValue(QueryStatement* q, int column, QueryValueKind kind) {
    if (kind == QueryNull) return "";
    size_t length;
    const char* text = QueryColumnText(q, column, &length);
    return kind == QueryBlob ? Hex(text, length) : LocalForm(text, length);
}

bool IsNumber(QueryValueKind kind) { return kind == QueryInteger || kind == QueryReal; }

// A REAL JSON can hold: SQLite's text for it, or null for the infinities.
void OutJsonValue(QueryStatement* q, int column) {
    QueryValueKind kind = QueryColumnKind(q, column);
    if (kind == QueryNull || (kind == QueryReal && !std::isfinite(QueryColumnReal(q, column)))) {
        OutString("null");
        return;
    }
    size_t length;
    const char* text = QueryColumnText(q, column, &length);
    if (kind == QueryBlob) {
        std::string hex = Hex(text, length);
        OutJsonUtf8(hex.data(), hex.size());
    } else if (IsNumber(kind))
        OutBytes(text, length);
    else
        OutJsonUtf8(text, length);
}

QueryStep WriteJson(QueryStatement* q, std::string* error) {
    std::vector<std::string> names = ColumnNames(q);
    OutChar('[');
    QueryStep step;
    for (bool first = true; (step = StepQuery(q, error)) == QueryRow; first = false) {
        OutString(first ? "\n{" : ",\n{");
        for (size_t c = 0; c < names.size(); ++c) {
            if (c) OutChar(',');
            OutJsonUtf8(names[c].data(), names[c].size());
            OutChar(':');
            OutJsonValue(q, int(c));
        }
        OutChar('}');
    }
    OutString("\n]\n");
    return step;
}

void OutCsvField(const std::string& text) {
    bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    quote = quote || text.find_first_of(",\"\r\n") != std::string::npos;
    if (!quote) {
        OutString(text);
        return;
    }
    OutChar('"');
    for (char c : text) {
        if (c == '"') OutChar('"');
        OutChar(c);
    }
    OutChar('"');
}

QueryStep WriteCsv(QueryStatement* q, std::string* error) {
    std::vector<std::string> names = ColumnNames(q);
    for (size_t c = 0; c < names.size(); ++c) {
        if (c) OutChar(',');
        OutCsvField(LocalForm(names[c].data(), names[c].size()));
    }
    OutString(CsvLineEnd);
    QueryStep step;
    while ((step = StepQuery(q, error)) == QueryRow) {
        for (size_t c = 0; c < names.size(); ++c) {
            if (c) OutChar(',');
            OutCsvField(LocalValue(q, int(c), QueryColumnKind(q, int(c))));
        }
        OutString(CsvLineEnd);
    }
    return step;
}

// The table: every row is held (in one block of text) until the query
// ends, so that each column is as wide as its widest value; then the
// widest text columns give way until the line fits. Numbers are never
// cut: a line that still does not fit is cut at the width.
struct Table {
    std::vector<std::string> Header;
    std::string Cells;              // every cell's text, one after another
    std::vector<size_t> CellEnds;   // where each cell's text ends in Cells
    std::vector<bool> Numeric;      // each column: numbers (or NULL) only
};

// Characters in text, as the terminal counts them (one column each).
size_t Characters(const std::string& text, size_t from = 0, size_t to = std::string::npos) {
    if (to > text.size()) to = text.size();
    if (!TextIsUtf8) return to - from;
    size_t n = 0;
    for (size_t i = from; i < to; ++i) n += ((unsigned char)text[i] & 0xC0) != 0x80;
    return n;
}

// Text cut to at most width characters, padded to width, on the side
// alignment asks.
void PutCell(std::string* line, const std::string& text, size_t width, bool right) {
    size_t end = 0, count = 0;
    while (end < text.size() && count < width) {
        ++end;
        if (TextIsUtf8)
            while (end < text.size() && ((unsigned char)text[end] & 0xC0) == 0x80) ++end;
        ++count;
    }
    if (right) line->append(width - count, ' ');
    line->append(text, 0, end);
    if (!right) line->append(width - count, ' ');
}

// A control character would move the terminal's cursor: shown as "?".
std::string Shown(std::string text) {
    for (char& c : text)
        if ((unsigned char)c < 32 || c == 127) c = '?';
    return text;
}

void OutLine(std::string line, size_t width) {
    size_t end = line.size(), count = Characters(line);
    while (count > width) {  // only a line of more numbers than fit
        --end;
        if (!TextIsUtf8 || ((unsigned char)line[end] & 0xC0) != 0x80) --count;
    }
    line.resize(end);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    OutString(line);
    OutChar('\n');
}

QueryStep WriteTable(QueryStatement* q, std::string* error) {
    Table table;
    for (const std::string& name : ColumnNames(q)) table.Header.push_back(Shown(LocalForm(name.data(), name.size())));
    size_t columns = table.Header.size();
    table.Numeric.assign(columns, true);
    QueryStep step;
    while ((step = StepQuery(q, error)) == QueryRow)
        for (size_t c = 0; c < columns; ++c) {
            QueryValueKind kind = QueryColumnKind(q, int(c));
            if (kind != QueryNull && !IsNumber(kind)) table.Numeric[c] = false;
            table.Cells += Shown(LocalValue(q, int(c), kind));
            table.CellEnds.push_back(table.Cells.size());
        }
    if (step != QueryDone) return step;
    size_t rows = columns ? table.CellEnds.size() / columns : 0;
    auto cell = [&](size_t row, size_t column, size_t* from) {
        size_t i = row * columns + column;
        *from = i ? table.CellEnds[i - 1] : 0;
        return table.CellEnds[i];
    };
    std::vector<size_t> width(columns), least(columns, 1);
    for (size_t c = 0; c < columns; ++c) {
        width[c] = Characters(table.Header[c]);
        for (size_t r = 0; r < rows; ++r) {
            size_t from, to = cell(r, c, &from);
            size_t n = Characters(table.Cells, from, to);
            if (n > width[c]) width[c] = n;
            if (table.Numeric[c] && n > least[c]) least[c] = n;
        }
    }
    size_t room = size_t(TableWidth()), total = columns ? columns - 1 : 0;
    for (size_t w : width) total += w;
    while (total > room) {
        size_t widest = columns;
        for (size_t c = 0; c < columns; ++c)
            if (width[c] > least[c] && (widest == columns || width[c] > width[widest])) widest = c;
        if (widest == columns) break;
        --width[widest];
        --total;
    }
    std::string line;
    for (size_t c = 0; c < columns; ++c) {
        if (c) line += ' ';
        PutCell(&line, table.Header[c], width[c], table.Numeric[c]);
    }
    OutLine(line, room);
    for (size_t r = 0; r < rows; ++r) {
        line.clear();
        for (size_t c = 0; c < columns; ++c) {
            if (c) line += ' ';
            size_t from, to = cell(r, c, &from);
            PutCell(&line, table.Cells.substr(from, to - from), width[c], table.Numeric[c]);
        }
        OutLine(line, room);
    }
    return step;
}

}  // namespace

int SqlCommand(const UsersOptions& options) {
    int file = FileOpen(options.Path.c_str(), OpenRead);
    if (file < 0) return Refuse(options.Path, "cannot open the caller file");
    std::string error;
    QueryDatabase* db = OpenQueryDatabase(file, TodayStamp, &error);
    if (db && !AddHistoryView(db, options.Path, &error)) {
        CloseQueryDatabase(db);
        db = nullptr;
    }
    QueryStatement* q = db ? PrepareQuery(db, options.Query, &error) : nullptr;
    int code = ExitDone;
    if (!db) {
        code = ExitProblems;
        std::fprintf(stderr, "sysop-users: %s\n", error.c_str());
    } else if (!q) {
        code = ExitUsage;
        std::fprintf(stderr, "sysop-users: sql: %s\n", error.c_str());
    } else {
        QueryStep step = options.Format == FormatJson  ? WriteJson(q, &error)
                         : options.Format == FormatCsv ? WriteCsv(q, &error)
                                                       : WriteTable(q, &error);
        if (step == QueryReadFailed) {
            code = Refuse(options.Path, "read error");
        } else if (step == QueryFailed) {
            OutDiscard();
            std::fprintf(stderr, "sysop-users: sql: %s\n", error.c_str());
            code = ExitUsage;
        }
    }
    FinishQuery(q);
    CloseQueryDatabase(db);
    FileClose(file);
    return code == ExitDone ? FinishOutput(ExitDone) : code;
}
